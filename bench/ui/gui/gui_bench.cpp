// Finding the widgets of a page by name, as a menu script setting the text of each of thousands of
// labels does: each name is looked up once among all the page's widgets.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/widget.h"

namespace {

void everyNameOnce(benchmark::State& _state)
{
  gui_application_c application("Bench");
  gui_page_c* page = new gui_page_c("Main", &application);
  std::vector<std::string> names;
  for (int n = 1; n <= _state.range(0); ++n) {
    names.push_back("l" + std::to_string(n));
    new widget_c(names.back().c_str(), page, nullptr);
  }
  for (auto _ : _state)
    for (const std::string& name : names) benchmark::DoNotOptimize(page->findWidget(name.c_str()));
  _state.SetItemsProcessed(int64_t(_state.iterations()) * _state.range(0));
}
BENCHMARK(everyNameOnce)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
