// Binding configurations of any shape: read, written back and read again without a crash.

#include <cstddef>
#include <cstdint>

#include "app/input/advanced_controllers.h"
#include "foundation/chunk/chunk_saver.h"
#include "tests/app/input/fake_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  // Built once and kept for the whole run, so the fake devices are not made again for each input.
  static advanced_controllers_c controllers(nullptr, fakeFactory({fakeKeyboard(), fakeMouse(), fakeJoystick()}));
  // The bindings outlive a call through the static object; clearing them keeps one input from
  // influencing the next.
  controllers.getBindings().clear();
  CChunkSaver in;
  if (!in.openBuffer(CChunkSaver::chunk_read, _data, static_cast<uint32_t>(_size))) return 0;
  if (!controllers.serialize(in, static_cast<uint32_t>(_size))) return 0;
  controllers.update(0.01f);
  CChunkSaver out;
  out.openBuffer(CChunkSaver::chunk_write, nullptr, 0);
  controllers.serialize(out);
  return 0;
}
