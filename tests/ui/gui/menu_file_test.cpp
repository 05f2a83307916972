// XML menu files: the value rules, the application, its pages and every widget type read in file
// order, the helpers for fonts, vectors, colours and UTF-8, and the failures.

#include "tests/ui/gui/control_fixture.h"

#include <tinyxml.h>

#include <climits>
#include <new>
#include <fstream>
#include <cmath>
#include <string>

#include "foundation/fs/file.h"
#include "foundation/script/script_watchdog.h"
#include "render/font/font_instance.h"
#include "render/image/shared_image.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/menu_file.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/slider.h"
#include "ui/gui/text_box.h"

using namespace gui_test;

namespace {

class MenuFiles : public control_test_c {
protected:
  // Writes the text as "menu.xml" and reads it.
  std::unique_ptr<gui_application_c> load(const std::string& _xml, const std::string& _name = "menu.xml") {
    path_ = writeFile(_name, std::vector<unsigned char>(_xml.begin(), _xml.end()));
    return loadMenuFile(path_.c_str());
  }
  // A file with one page holding the given widget elements.
  std::unique_ptr<gui_application_c> loadWidgets(const std::string& _widgets) {
    return load("<menu><page><name>P</name>" + _widgets + "</page></menu>");
  }
  template <class T>
  static T* widgetAt(gui_application_c& _app, int _index) {
    return dynamic_cast<T*>(_app.getPage(0)->getWidget(_index));
  }
  std::string path_;
};

TEST_F(MenuFiles, ActivePagesMakeTheHistory) {
  log_capture_c log;
  std::unique_ptr<gui_application_c> app = load(
      "<menu>"
      "<page><name>A</name></page>"
      "<page><name>B</name><active>0</active></page>"
      "<page><name>C</name><active>yes</active></page>"
      "<page><name>D</name><active/></page>"
      "<page><name>E</name><active><!-- none --></active></page>"
      "</menu>");
  ASSERT_NE(nullptr, app);
  ASSERT_EQ(5, app->getPageCount());
  EXPECT_EQ("C", app->getCurrentPage()->getName());
  ASSERT_EQ(2u, app->getHistory().size());
  EXPECT_EQ("A", app->getHistory()[0]->getName());
  EXPECT_EQ("B", app->getHistory()[1]->getName());
  EXPECT_EQ(2, app->getHistoryPosition());
  EXPECT_FALSE(app->isStarted());
  EXPECT_EQ("", log.str());
}

TEST_F(MenuFiles, CommonWidgetValues) {
  std::unique_ptr<gui_application_c> app = loadWidgets(
      "<widget type='widget'><name>first</name><name>second</name><enabled>true</enabled>"
      "<visible>0</visible><opacity>1.5</opacity><left>1</left><top>2</top><right>3</right></widget>"
      "<widget type='widget'><enabled>2</enabled><visible>-1</visible><opacity>-0.2</opacity>"
      "<left>10</left><top>20</top><right>5</right><bottom>40</bottom>"
      "<enter_sound>0</enter_sound><click_sound>0</click_sound>"
      "<enter_script>a()</enter_script><leave_script>b()</leave_script><click_script>c()</click_script></widget>"
      "<widget type='widget'><opacity>0.25</opacity><enabled>false</enabled><name><!-- c --></name></widget>");
  ASSERT_NE(nullptr, app);
  ASSERT_EQ(3, app->getPage(0)->getWidgetCount());
  widget_c* first = widgetAt<widget_c>(*app, 0);
  EXPECT_EQ("first", first->getName());  // the first of two elements counts
  EXPECT_FALSE(first->isSelfEnabled());  // "true" reads as 0
  EXPECT_FALSE(first->isSelfVisible());
  EXPECT_EQ(1.0f, first->getSelfOpacity());
  EXPECT_EQ(0, first->getLeft());  // three edges: the rectangle stays empty
  EXPECT_EQ(0, first->getRight());
  for (int i = 0; i < widget_c::SOUND_COUNT; ++i) EXPECT_TRUE(first->getSoundFlag(i));

  widget_c* second = widgetAt<widget_c>(*app, 1);
  EXPECT_TRUE(second->isSelfEnabled());
  EXPECT_TRUE(second->isSelfVisible());
  EXPECT_EQ(0.0f, second->getSelfOpacity());
  EXPECT_EQ(10, second->getLeft());
  EXPECT_EQ(20, second->getTop());
  EXPECT_EQ(10, second->getRight());  // through setRect: no negative width
  EXPECT_EQ(40, second->getBottom());
  EXPECT_FALSE(second->getSoundFlag(widget_c::SOUND_ENTER));
  EXPECT_TRUE(second->getSoundFlag(widget_c::SOUND_LEAVE));
  EXPECT_FALSE(second->getSoundFlag(widget_c::SOUND_CLICK));
  EXPECT_EQ("a()", second->getScript(widget_c::EVENT_ENTER));
  EXPECT_EQ("b()", second->getScript(widget_c::EVENT_LEAVE));
  EXPECT_EQ("c()", second->getScript(widget_c::EVENT_CLICK));

  widget_c* third = widgetAt<widget_c>(*app, 2);
  EXPECT_EQ(0.25f, third->getSelfOpacity());
  EXPECT_FALSE(third->isSelfEnabled());
  EXPECT_EQ("", third->getName());  // a comment first is no value
}

TEST_F(MenuFiles, EveryTypeInFileOrderAndUnknownTypesSkipped) {
  std::unique_ptr<gui_application_c> app = loadWidgets(
      "<widget type='picture_box'><name>1</name></widget>"
      "<widget type='Button'><name>skipped</name></widget>"
      "<widget><name>no type</name></widget>"
      "<widget type='edit_box'><name>2</name></widget>"
      "<widget type='list_box'><name>3</name></widget>"
      "<widget type='text_box'><name>4</name></widget>"
      "<widget type='label'><name>5</name></widget>"
      "<widget type='slider'><name>6</name></widget>"
      "<widget type='button'><name>7</name></widget>"
      "<widget type='widget'><name>8</name></widget>"
      "<widget type='combo_box'><name>skipped</name></widget>");
  ASSERT_NE(nullptr, app);
  gui_page_c* page = app->getPage(0);
  const char* classes[] = {"picture_box_c", "edit_box_c", "list_box_c", "text_box_c",
                           "label_c",       "slider_c",   "button_c",   "widget_c"};
  ASSERT_EQ(8, page->getWidgetCount());
  for (int i = 0; i < 8; ++i) {
    EXPECT_STREQ(classes[i], page->getWidget(i)->getClassName()) << i;
    EXPECT_EQ(std::to_string(i + 1), page->getWidget(i)->getName());
    EXPECT_EQ(nullptr, page->getWidget(i)->getParent());
  }
}

TEST_F(MenuFiles, NumbersReadInTheCLocaleUpToTheFirstOtherCharacter) {
  struct case_s {
    const char* text;
    int integer;
    float real;
  };
  const case_s cases[] = {
      {" 42abc", 42, 42.0f},       {"-7", -7, -7.0f},        {"+3", 3, 3.0f},        {"abc", 0, 0.0f},
      {"1.5e1x", 1, 15.0f},        {".5", 0, 0.5f},          {"1e", 1, 1.0f},        {"2.5E-1", 2, 0.25f},
      {"nan", 0, 0.0f},            {"inf", 0, 0.0f},         {"0x10", 0, 0.0f},      {"1,5", 1, 1.0f},
      {"99999999999", INT_MAX, 99999999999.0f},            {"-99999999999", INT_MIN, -99999999999.0f},
      {"1e999", 1, 3.40282347e38f}, {"\n\t 8", 8, 8.0f},
  };
  for (const case_s& c : cases) {
    // The slider's range is stored without conversion; the button's text centre is two reals.
    std::unique_ptr<gui_application_c> app = loadWidgets(
        std::string("<widget type='slider'><minimum>") + c.text + "</minimum></widget>" +
        "<widget type='button'><text_center><x>" + c.text + "</x></text_center></widget>");
    ASSERT_NE(nullptr, app) << c.text;
    EXPECT_EQ(c.integer, widgetAt<slider_c>(*app, 0)->getMinimum()) << c.text;
    EXPECT_FLOAT_EQ(c.real, widgetAt<button_c>(*app, 1)->getTextCenterX()) << c.text;
    EXPECT_EQ(0.5f, widgetAt<button_c>(*app, 1)->getTextCenterY()) << c.text;
  }
}

TEST_F(MenuFiles, ButtonValues) {
  const std::string image = writeFlat("state.png", 30, 20, argb(255, 1, 2, 3));
  std::unique_ptr<gui_application_c> app = loadWidgets(
      "<widget type='button'><left>0</left><top>0</top><right>5</right><bottom>5</bottom>"
      "<text>Start \xC3\xA9</text><auto_size>0</auto_size><style>1</style><toggle_state>1</toggle_state>"
      "<align>2</align><text_center><y>0.25</y></text_center>"
      "<focused_pushed_text_offset><x>3</x><y>-2</y></focused_pushed_text_offset>"
      "<font><name>DejaVu Sans</name><size>14</size><bold>1</bold><scalable>0</scalable></font>"
      "<inactive_color><r>0.5</r></inactive_color><shadow_color><g>1</g></shadow_color>"
      "<shadow_opacity>1.5</shadow_opacity><shadow_depth>0</shadow_depth>"
      "<focused_image>" + image + "</focused_image><hit_threshold>-3</hit_threshold></widget>"
      "<widget type='button'><shadow_depth>7</shadow_depth><shadow_opacity>-1</shadow_opacity>"
      "<hit_threshold>0.5</hit_threshold></widget>");
  ASSERT_NE(nullptr, app);
  button_c* button = widgetAt<button_c>(*app, 0);
  EXPECT_EQ(u"Start \u00E9", button->getText());
  EXPECT_FALSE(button->isAutoSize());
  EXPECT_EQ(button_c::STYLE_TOGGLE, button->getStyle());
  EXPECT_TRUE(button->getToggleState());
  EXPECT_EQ(2, button->getAlign());
  EXPECT_EQ(0.5f, button->getTextCenterX());
  EXPECT_EQ(0.25f, button->getTextCenterY());
  EXPECT_EQ(3.0f, button->getTextOffsetX(button_c::STATE_FOCUSED_PUSHED));
  EXPECT_EQ(-2.0f, button->getTextOffsetY(button_c::STATE_FOCUSED_PUSHED));
  EXPECT_EQ(0.0f, button->getTextOffsetX(button_c::STATE_NORMAL));
  ASSERT_NE(nullptr, button->getFont());
  EXPECT_EQ("DejaVu Sans", button->getFontSource().family);
  EXPECT_EQ(14.0f, button->getFontSource().size);
  EXPECT_TRUE(button->getFontSource().bold);
  EXPECT_FALSE(button->getFontSource().scaled);
  EXPECT_EQ(color_c(0.5f, 0.0f, 0.0f), button->getColor(button_c::STATE_INACTIVE));
  EXPECT_EQ(color_c(0.0f, 1.0f, 0.0f), button->getShadowColor());
  EXPECT_EQ(1.0f, button->getShadowOpacity());
  EXPECT_EQ(std::ldexp(1.0f, -23), button->getShadowDepth());
  ASSERT_NE(nullptr, button->getImage(button_c::STATE_FOCUSED));
  EXPECT_EQ(30, button->getImage(button_c::STATE_FOCUSED)->getWidth());
  EXPECT_EQ(nullptr, button->getImage(button_c::STATE_NORMAL));
  EXPECT_EQ(0.0f, button->getHitThreshold());

  button_c* second = widgetAt<button_c>(*app, 1);
  EXPECT_EQ(1.0f, second->getShadowDepth());
  EXPECT_EQ(0.0f, second->getShadowOpacity());
  EXPECT_EQ(0.5f, second->getHitThreshold());
}

TEST_F(MenuFiles, SliderValueIsPlacedInTheConstructorsRange) {
  std::unique_ptr<gui_application_c> app = loadWidgets(
      "<widget type='slider'><left>0</left><top>0</top><right>200</right><bottom>16</bottom>"
      "<value_change_script>note(e_Pos)</value_change_script><auto_size>1</auto_size><style>0</style>"
      "<slider_size>0.2</slider_size><value>50</value><minimum>0</minimum><maximum>10</maximum></widget>");
  ASSERT_NE(nullptr, app);
  slider_c* slider = widgetAt<slider_c>(*app, 0);
  EXPECT_EQ("note(e_Pos)", slider->getScript(widget_c::EVENT_VALUE));
  EXPECT_NEAR(0.2, slider->getSliderSize(), 1e-6);
  EXPECT_EQ(0, slider->getMinimum());
  EXPECT_EQ(10, slider->getMaximum());
  EXPECT_EQ(5, slider->getPosition());
  EXPECT_NEAR(slider->getFreeTrack() / 2.0, slider->getThumbPosition(), 1e-6);
}

TEST_F(MenuFiles, LabelTextAndEditBoxValues) {
  std::unique_ptr<gui_application_c> app = loadWidgets(
      "<widget type='label'><text>ab\xFF" "cd</text><align>1</align><pushed_color><b>1</b></pushed_color>"
      "<shadow_opacity>0.5</shadow_opacity><shadow_depth>-1</shadow_depth>"
      "<font><name>DejaVu Sans</name><size>10</size></font></widget>"
      "<widget type='label'><text>\xF0\x9F\x98\x80 \xE2\x82 x</text></widget>"
      "<widget type='edit_box'><text>host</text><style>3</style><color><r>1</r></color>"
      "<bg_color><g>0.5</g></bg_color><bg_opacity>0.5</bg_opacity><border_color><b>1</b></border_color>"
      "<border>1</border><font><name>DejaVu Sans</name><size>12</size><scale><x>2</x></scale>"
      "<italic>1</italic></font></widget>");
  ASSERT_NE(nullptr, app);
  label_c* label = widgetAt<label_c>(*app, 0);
  EXPECT_EQ(u"ab", label->getText());  // up to the broken byte
  EXPECT_EQ(1, label->getAlign());
  EXPECT_EQ(color_c(0.0f, 0.0f, 1.0f), label->getStateColor(label_c::STATE_PUSHED));
  EXPECT_EQ(0.5f, label->getShadowOpacity());
  EXPECT_EQ(std::ldexp(1.0f, -23), label->getShadowDepth());
  EXPECT_NE(nullptr, label->getFont());
  EXPECT_EQ(u"\U0001F600 ", widgetAt<label_c>(*app, 1)->getText());  // a pair, then a cut sequence

  edit_box_c* edit = widgetAt<edit_box_c>(*app, 2);
  EXPECT_EQ(u"host", edit->getText());
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(color_c(1.0f, 0.0f, 0.0f), edit->getColor());
  EXPECT_EQ(color_c(0.0f, 0.5f, 0.0f), edit->getBgColor());
  EXPECT_EQ(0.5f, edit->getBgOpacity());
  EXPECT_EQ(color_c(0.0f, 0.0f, 1.0f), edit->getBorderColor());
  EXPECT_TRUE(edit->hasBorder());
  ASSERT_NE(nullptr, edit->getFont());
  EXPECT_EQ(2.0f, edit->getFontSource().widthScale);
  EXPECT_EQ(1.0f, edit->getFontSource().heightScale);
  EXPECT_TRUE(edit->getFontSource().italic);
  EXPECT_TRUE(edit->getFontSource().scaled);
  EXPECT_EQ(12, edit->getMaxLength());
}

TEST_F(MenuFiles, ListAndTextBoxValues) {
  std::unique_ptr<gui_application_c> app = loadWidgets(
      "<widget type='list_box'><left>0</left><top>0</top><right>200</right><bottom>100</bottom>"
      "<select_script>note(1)</select_script>"
      "<item><text>one</text><value>1</value></item><item><value>2</value></item><item><text>three</text></item>"
      "<align>2</align><tab_stop>10</tab_stop><tab_stop></tab_stop><tab_stop><!-- x --></tab_stop>"
      "<tab_stop>30</tab_stop><font><name>DejaVu Sans</name><size>10</size></font>"
      "<color><r>1</r></color><bg_opacity>0.75</bg_opacity><border>1</border><scroll_bars>2</scroll_bars>"
      "</widget>"
      "<widget type='text_box'><left>0</left><top>0</top><right>200</right><bottom>100</bottom>"
      "<text>Some  words\n\nmore</text><align>1</align><font><name>DejaVu Sans</name><size>10</size></font>"
      "<bg_color><r>0</r><g>0</g><b>0</b></bg_color><bg_opacity>3</bg_opacity><border>1</border>"
      "<scroll_bars>3</scroll_bars></widget>");
  ASSERT_NE(nullptr, app);
  list_box_c* list = widgetAt<list_box_c>(*app, 0);
  EXPECT_EQ("note(1)", list->getScript(widget_c::EVENT_VALUE));
  ASSERT_EQ(3, list->getItemCount());
  EXPECT_EQ(u"", list->getItemText(1));
  EXPECT_EQ(u"2", list->getItemData(1));
  EXPECT_EQ(u"three", list->getItemText(2));
  EXPECT_EQ(u"", list->getItemData(2));
  EXPECT_EQ(2, list->getAlign());
  EXPECT_EQ((std::vector<int>{10, 30}), list->getTabStops());  // empty stops take no index
  EXPECT_NE(nullptr, list->getFont());
  EXPECT_EQ(color_c(1.0f, 0.0f, 0.0f), list->getColor());
  EXPECT_EQ(0.75f, list->getBgOpacity());
  EXPECT_TRUE(list->hasBorder());
  EXPECT_NE(nullptr, list->getVerticalBar());
  EXPECT_EQ(nullptr, list->getHorizontalBar());
  EXPECT_GT(list->getRowHeight(), 0);

  text_box_c* text = widgetAt<text_box_c>(*app, 1);
  EXPECT_EQ(u"Some  words\n\nmore", text->getText());
  ASSERT_EQ(3u, text->getLines().size());  // laid out once the font came
  EXPECT_EQ(u"Some words", text->getLines()[0].text);
  EXPECT_EQ(1, text->getAlign());
  EXPECT_EQ(color_c(0.0f, 0.0f, 0.0f), text->getBgColor());
  EXPECT_EQ(1.0f, text->getBgOpacity());
  EXPECT_TRUE(text->hasBorder());
  EXPECT_NE(nullptr, text->getHorizontalBar());
  EXPECT_NE(nullptr, text->getVerticalBar());
}

TEST_F(MenuFiles, PictureBoxAndApplicationValues) {
  const std::string picture = writeFlat("picture.png", 24, 12, argb(255, 9, 9, 9));
  const std::string skin = writeFlat("skin.png", 304, 16, argb(255, 1, 1, 1));
  std::unique_ptr<gui_application_c> app = load(
      "<menu><name>Main menu</name><app_name>Game</app_name><company_name>Studio</company_name>"
      "<page_width>800</page_width><fit_page>0</fit_page>"
      "<page><widget type='picture_box'><left>5</left><top>6</top><right>7</right><bottom>8</bottom>"
      "<image>" + picture + "</image><hit_threshold>2</hit_threshold></widget>"
      "<widget type='picture_box'><left>5</left><top>6</top><right>7</right><bottom>8</bottom>"
      "<image>" + picture + "</image><auto_size>0</auto_size></widget>"
      "<bg_image>" + picture + "</bg_image>"
      "<load_script>  note('load')\n  note('again')  \n</load_script><show_script>s()</show_script>"
      "<hide_script>h()</hide_script></page>"
      "<music_gain>4</music_gain><sound_gain>-1</sound_gain>"
      "<startup_script>\n\tup()\n</startup_script><shutdown_script>down()</shutdown_script>"
      "<font>" + dejaVuFile("DejaVuSans.ttf") + "</font><font></font>"
      "<default_slider_image>" + skin + "</default_slider_image></menu>");
  ASSERT_NE(nullptr, app);
  EXPECT_EQ("Main menu", app->getName());
  EXPECT_EQ(path_, app->getFileName());  // the start-up and shut-down scripts' lines name it
  EXPECT_EQ("Game", app->getAppName());
  EXPECT_EQ("Studio", app->getCompanyName());
  int width = 0, height = 0;
  app->getPageSize(width, height);
  EXPECT_EQ(640, width);  // the width alone is not applied
  EXPECT_EQ(480, height);
  EXPECT_FALSE(app->isFitPage());
  EXPECT_EQ(1.0f, app->getMusicGain());
  EXPECT_EQ(0.0f, app->getSoundGain());
  EXPECT_EQ("\n\tup()\n", app->getScript(gui_application_c::SCRIPT_STARTUP));
  EXPECT_EQ("down()", app->getScript(gui_application_c::SCRIPT_SHUTDOWN));
  ASSERT_NE(nullptr, app->getDefaultSliderImage());
  EXPECT_EQ(304, app->getDefaultSliderImage()->getImage().getWidth());

  gui_page_c* page = app->getPage(0);
  EXPECT_EQ("  note('load')\n  note('again')  \n", page->getScript(gui_page_c::SCRIPT_PRELOAD));
  EXPECT_EQ("s()", page->getScript(gui_page_c::SCRIPT_SHOW));
  EXPECT_EQ("h()", page->getScript(gui_page_c::SCRIPT_HIDE));
  EXPECT_NE(nullptr, page->getBackgroundImage());
  picture_box_c* box = widgetAt<picture_box_c>(*app, 0);
  ASSERT_NE(nullptr, box->getImage());
  EXPECT_EQ(1.0f, box->getHitThreshold());
  EXPECT_EQ(5 + 24, box->getRight());  // auto size after the image
  // "auto_size" is read before "image": switched off, the image leaves the rectangle alone.
  picture_box_c* fixed = widgetAt<picture_box_c>(*app, 1);
  ASSERT_NE(nullptr, fixed->getImage());
  EXPECT_EQ(7, fixed->getRight());
  EXPECT_EQ(8, fixed->getBottom());

  std::unique_ptr<gui_application_c> sized =
      load("<menu><page_width>800</page_width><page_height>0</page_height></menu>");
  sized->getPageSize(width, height);
  EXPECT_EQ(800, width);
  EXPECT_EQ(1, height);
}

// Gains inside 0..1 are kept as written; outside they go to the nearer end.
TEST_F(MenuFiles, GainsWithinTheRangeStayAsWritten) {
  struct gain_case_s {
    const char* music;
    const char* sound;
    float musicGain, soundGain;
  };
  const gain_case_s cases[] = {{"0.5", "0.25", 0.5f, 0.25f}, {"1", "0", 1.0f, 0.0f}, {"7", "-3", 1.0f, 0.0f}};
  for (const gain_case_s& c : cases) {
    SCOPED_TRACE(c.music);
    std::unique_ptr<gui_application_c> app = load(std::string("<menu><page></page><music_gain>") + c.music +
                                                  "</music_gain><sound_gain>" + c.sound + "</sound_gain></menu>");
    ASSERT_NE(nullptr, app);
    EXPECT_EQ(c.musicGain, app->getMusicGain());
    EXPECT_EQ(c.soundGain, app->getSoundGain());
  }
}

TEST_F(MenuFiles, FontFilesAreRegisteredAfterThePages) {
  // No face is known before the file is read: the widgets of its pages find none, the file's own
  // font elements come after them.
  clearRegisteredFonts();
  const std::string face = "<font><name>DejaVu Serif</name><size>12</size><scalable>0</scalable></font>";
  log_capture_c log;
  std::unique_ptr<gui_application_c> app = load(
      "<menu><page><widget type='edit_box'><left>0</left><top>0</top><right>100</right><bottom>20</bottom>" +
      face + "</widget></page><font>" + dejaVuFile("DejaVuSerif.ttf") + "</font></menu>");
  ASSERT_NE(nullptr, app);
  edit_box_c* edit = widgetAt<edit_box_c>(*app, 0);
  EXPECT_EQ(nullptr, edit->getFont());
  EXPECT_NE(std::string::npos, log.str().find("DejaVu Serif")) << log.str();
  // Once the file is read, the face is there.
  edit->setFont(font_source_c("DejaVu Serif", 12.0f, false, false, false));
  EXPECT_NE(nullptr, edit->getFont());
}

TEST_F(MenuFiles, ScriptsKeepTheirLayoutWithoutCarriageReturns) {
  std::unique_ptr<gui_application_c> app = load(
      "<menu>\r\n<page>\r\n<widget type='widget'><click_script>\r\n  if x then\r\n    y()\r\n  end  \r\n"
      "</click_script></widget></page></menu>\r\n");
  ASSERT_NE(nullptr, app);
  EXPECT_EQ("\n  if x then\n    y()\n  end  \n", widgetAt<widget_c>(*app, 0)->getScript(widget_c::EVENT_CLICK));
  // CDATA keeps what the markup would not allow.
  app = loadWidgets("<widget type='widget'><click_script><![CDATA[ if a < b then c() end ]]></click_script></widget>");
  ASSERT_NE(nullptr, app);
  EXPECT_EQ(" if a < b then c() end ", widgetAt<widget_c>(*app, 0)->getScript(widget_c::EVENT_CLICK));
}

TEST_F(MenuFiles, ParseErrorsAreLoggedWithTheParsersRowAndColumn) {
  const std::string broken = "<menu>\n  <page>\n    <name>A</nam>\n  </page>\n</menu>\n";
  TiXmlDocument reference;
  reference.Parse(broken.c_str(), nullptr, TIXML_ENCODING_UTF8);
  ASSERT_TRUE(reference.Error());
  log_capture_c log;
  EXPECT_EQ(nullptr, load(broken));
  EXPECT_EQ("[file: \"" + path_ + "\", row: " + std::to_string(reference.ErrorRow()) +
                ", column: " + std::to_string(reference.ErrorCol()) + "] " + reference.ErrorDesc() + "\n",
            log.str());
  EXPECT_EQ(3, reference.ErrorRow());  // counted from 1
}

TEST_F(MenuFiles, AFileCutShortIsReportedWhereItEnds) {
  // The parser gives no place for faults at the end of the text; the line names the end.
  struct cut_s {
    const char* text;
    int row, column;
  } const cuts[] = {
      {"<menu>\n  <page>\n    <name>A</name>\n    <widget type=\"button\">\n      <left>2", 5, 14},
      {"<menu>\n  <page>\n", 3, 1},
  };
  for (const cut_s& cut : cuts) {
    SCOPED_TRACE(cut.text);
    log_capture_c log;
    std::string error;
    EXPECT_EQ(nullptr, load(cut.text));
    EXPECT_EQ(nullptr, loadMenuFile(path_.c_str(), &error));
    const std::string where = "[file: \"" + path_ + "\", row: " + std::to_string(cut.row) +
                              ", column: " + std::to_string(cut.column) + "] ";
    EXPECT_EQ(0u, log.str().rfind(where, 0)) << log.str();
    // The first load logs the line; the second hands the same line to its caller instead, which
    // reports it (written on the log as well, it would be read twice).
    EXPECT_EQ(log.str(), error + "\n");
  }
}

TEST_F(MenuFiles, OtherRootsMissingFilesAndDeepNesting) {
  {
    log_capture_c log;
    EXPECT_EQ(nullptr, load("<menus><page/></menus>"));
    EXPECT_EQ("", log.str());
  }
  {
    log_capture_c log;
    EXPECT_EQ(nullptr, loadMenuFile((folder_ / "absent.xml").string().c_str()));
    EXPECT_NE(std::string::npos, log.str().find("absent.xml")) << log.str();
    EXPECT_EQ(1, log.lines());
  }
  {
    // Far deeper than any menu: refused with the error line instead of exhausting the stack.
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    log_capture_c log;
    EXPECT_EQ(nullptr, load("<menu>\n" + deep + "</menu>"));
    // The 256th <a> inside the menu is the tag too many.
    EXPECT_EQ("[file: \"" + path_ + "\", row: 2, column: " + std::to_string(1 + 255 * 3) +
                  "] Elements nest too deeply.\n",
              log.str());
  }
  // Self-closing elements, comments and character data do not count as nesting.
  std::string flat = "<menu><!-- <a><a><a> -->";
  for (int i = 0; i < 1000; ++i) flat += "<page/><![CDATA[<b>]]>";
  flat += "</menu>";
  std::unique_ptr<gui_application_c> app = load(flat);
  ASSERT_NE(nullptr, app);
  EXPECT_EQ(1000, app->getPageCount());
}

TEST_F(MenuFiles, DeepNestingIsFoundBehindMarkupThatHidesIt) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  // Each opening is read by the parser as a node that ends at its first '>', or as a
  // declaration whose quoted value holds a '>'; after it, a quote that is not a value's must not
  // hide the elements that follow.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"<menu><1'>", "'"},
      {"<menu>< \">", "\""},
      {"<menu><-'>", "'"},
      {"<menu><\x7F a='> <b x=\"'>", "\""},  // byte 127 starts an element
      {"<menu><\xC3\xA9 a='> <b x=\"'>", "\""},
      {"<?xml version='> <b x=\"'?><menu>", "\""},
      {"<?xml a' version='> <b x=\"'?><menu>", "\""},
      {"<?XML encoding = \"> <b x='\" ?><menu>", "'"},
      {"<?xml \xEF\xBB\xBFstandalone='> <b x=\"'?><menu>", "\""},
      {"<menu><?xml version='> <b x=\"' ?>", "\""},
  };
  for (const auto& c : cases) {
    log_capture_c log;
    EXPECT_EQ(nullptr, load(std::string(c.before) + deep + c.after + "</menu>")) << c.before;
    EXPECT_NE(std::string::npos, log.str().find("] Elements nest too deeply.")) << c.before << log.str();
  }
  // The parser reads a character reference from "&#" or "&#x" to the first ';' when digits lead
  // back from it to the nearest '#' or 'x', and a UTF-8 lead byte with the bytes it announces,
  // in texts and quoted values: end tags and quotes inside them do not count. In rounds, the
  // elements go deeper than any single round shows.
  const struct {
    const char* around;  // holds the closing tags at %s
    const char* close;
  } hidden[] = {
      {"&#x%sx41;", "</a>"},
      {"&#%s#65;", "</a>"},
      {"<b a='&#x'>%sx41;'/>", "</a>"},
      {"<?xml version='&#%s#65;'?>", "</a>"},
      {"%s", "\xF0</a>"},
      {"%s", "\xC3<\xE2/a>"},
      {"<b a='\xE2'x>%s'/>", "</a>"},
  };
  for (const auto& form : hidden) {
    std::string closes;
    for (int i = 0; i < 200; ++i) closes += form.close;
    std::string rounds = "<menu>";
    for (int round = 0; round < 1000; ++round) {
      for (int i = 0; i < 200; ++i) rounds += "<a>";
      rounds += formatString(form.around, closes.c_str());
    }
    log_capture_c log;
    EXPECT_EQ(nullptr, load(rounds + "</menu>")) << form.around << form.close;
    EXPECT_NE(std::string::npos, log.str().find("] Elements nest too deeply.")) << form.around << form.close;
  }
  // Ordinary references and characters hide nothing.
  std::unique_ptr<gui_application_c> app = load(
      "<menu><page><name>&#x41;&#66;&amp;\xC3\xA9</name></page><page x='&#x41;\xE2\x82\xAC'><name>C</name></page>"
      "</menu>");
  ASSERT_NE(nullptr, app);
  EXPECT_EQ("AB&\xC3\xA9", app->getPage(0)->getName());
  EXPECT_EQ(2, app->getPageCount());

  // Quoted values that hold '>' and '<' in declarations and start tags do not count.
  std::string quoted = "<?xml version='1.0>' encoding=\"<x><x>\"?><menu>";
  for (int i = 0; i < 300; ++i) quoted += "<page x='<a><a>' y=\">\"><name>p</name></page>";
  quoted += "</menu>";
  app = load(quoted);
  ASSERT_NE(nullptr, app);
  EXPECT_EQ(300, app->getPageCount());
}

TEST_F(MenuFiles, HelpersReadFontsVectorsAndColours) {
  TiXmlDocument document;
  document.Parse(
      "<w><font><name>Face</name><size>9.5</size><scale><y>2</y></scale><bold>1</bold><italic>0</italic>"
      "<scalable>0</scalable></font><v><x>3</x></v><c><g>0.5</g></c></w>",
      nullptr, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = document.RootElement();
  ASSERT_NE(nullptr, root);

  font_source_c font;
  font.italic = 1;
  EXPECT_TRUE(readMenuFont("font", root, font));
  EXPECT_EQ("Face", font.family);
  EXPECT_EQ(9.5f, font.size);
  EXPECT_EQ(1.0f, font.widthScale);
  EXPECT_EQ(2.0f, font.heightScale);
  EXPECT_TRUE(font.bold);
  EXPECT_FALSE(font.italic);
  EXPECT_FALSE(font.scaled);
  font_source_c untouched("Keep", 3.0f);
  EXPECT_FALSE(readMenuFont("missing", root, untouched));
  EXPECT_EQ("Keep", untouched.family);

  float x = 7.0f, y = 8.0f;
  EXPECT_TRUE(readMenuVector("v", root, x, y));
  EXPECT_EQ(3.0f, x);
  EXPECT_EQ(8.0f, y);
  EXPECT_FALSE(readMenuVector("missing", root, x, y));

  color_c colour(1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(readMenuColor("c", root, colour));
  EXPECT_EQ(color_c(0.0f, 0.5f, 0.0f), colour);
  EXPECT_FALSE(readMenuColor("missing", root, colour));

  EXPECT_EQ(u"", utf8ToWide(""));
  EXPECT_EQ(u"a\u00E9\u20AC\U00010348", utf8ToWide("a\xC3\xA9\xE2\x82\xAC\xF0\x90\x8D\x88"));
  EXPECT_EQ(u"a", utf8ToWide("a\xC0\x80z"));      // an overlong form
  EXPECT_EQ(u"a", utf8ToWide("a\xED\xA0\x80z"));  // an encoded surrogate
  EXPECT_EQ(u"ab", utf8ToWide("ab\xE2\x82"));     // cut short
}

}  // namespace

namespace {

// A file of _bytes zero bytes that costs the scratch folder next to nothing.
void writeSparseFile(const std::string& _path, uint64_t _bytes) {
  std::ofstream out(_path, std::ios::binary | std::ios::trunc);
  out.seekp(std::streamoff(_bytes - 1));
  out.put('\0');
}

}  // namespace

// A menu file of more than 32 MiB is refused from its size, before any of it is read, with a line
// naming it; one of exactly 32 MiB is read (these zeros then fail to parse).
TEST_F(MenuFiles, AMenuFileLargerThanItsBoundIsRefusedFromItsSize) {
  ASSERT_EQ(uint64_t(32) << 20, MAX_MENU_FILE_BYTES);
  const std::string path = (folder_ / "huge.xml").string();
  writeSparseFile(path, MAX_MENU_FILE_BYTES + 1);
  {
    log_capture_c log;
    EXPECT_EQ(nullptr, loadMenuFile(path.c_str()));
    EXPECT_EQ(path + ": the menu file holds 33554433 bytes, more than the 33554432 a menu file may have; it is not read\n",
              log.str());
    std::string error;
    EXPECT_EQ(nullptr, loadMenuFile(path.c_str(), &error));
    EXPECT_EQ(path + ": the menu file holds 33554433 bytes, more than the 33554432 a menu file may have; it is not read",
              error);
  }
  writeSparseFile(path, MAX_MENU_FILE_BYTES);
  std::string error;
  EXPECT_EQ(nullptr, loadMenuFile(path.c_str(), &error));
  EXPECT_EQ(std::string::npos, error.find("a menu file may have")) << error;
  EXPECT_NE(std::string::npos, error.find("[file: \"" + path + "\"")) << error;
}

// A widget keeps at most 65536 characters of its text, never half of a surrogate pair; the cut is
// told once for the file, naming it. Texts set on a label or a button are held to the same bound.
TEST_F(MenuFiles, WidgetTextsKeepAtMost65536Characters) {
  ASSERT_EQ(65536u, gui_text::MAX_WIDGET_TEXT);
  const std::string longest(65536, 'a');
  // 65535 "b" and a pair (4 bytes of UTF-8): the pair would be split at 65536.
  const std::string split = std::string(65535, 'b') + "\xF0\x9F\x98\x80";
  log_capture_c log;
  std::unique_ptr<gui_application_c> app = loadWidgets(
      "<widget type='label'><text>" + longest + "</text></widget>"
      "<widget type='label'><text>" + longest + "z</text></widget>"
      "<widget type='label'><text>" + split + "</text></widget>"
      "<widget type='button'><text>" + longest + "zz</text></widget>"
      "<widget type='label'><text>" + std::string(65534, 'c') + "\xF0\x9F\x98\x80</text></widget>");
  ASSERT_NE(nullptr, app);
  EXPECT_EQ(std::u16string(65536, u'a'), widgetAt<label_c>(*app, 0)->getText());
  EXPECT_EQ(std::u16string(65536, u'a'), widgetAt<label_c>(*app, 1)->getText());
  EXPECT_EQ(std::u16string(65535, u'b'), widgetAt<label_c>(*app, 2)->getText());
  EXPECT_EQ(std::u16string(65536, u'a'), widgetAt<button_c>(*app, 3)->getText());
  EXPECT_EQ(std::u16string(65534, u'c') + u"\U0001F600", widgetAt<label_c>(*app, 4)->getText());
  // The first widget cut is named, by its kind and name (none here).
  EXPECT_EQ(path_ + ": the label \"\" has a text longer than the 65536 characters a widget may show; it is cut there "
                    "(and so is any other such text of the file)\n",
            log.str());

  // The widget is named by its kind as the file names it and its name, the first one cut of the file
  // (a list box's row, after a text box whose text fits), the name cut to a line's few hundred bytes.
  for (const std::string& name : {std::string("rows"), std::string(1 << 20, 'n')}) {
    log_capture_c told;
    ASSERT_NE(nullptr, loadWidgets("<widget type='text_box'><name>t1</name><text>short</text></widget>"
                                   "<widget type='list_box'><name>" + name + "</name><item><text>" + longest +
                                   "z</text></item></widget><widget type='label'><name>l</name><text>" + longest +
                                   "z</text></widget>"));
    const std::string shown = name.size() > 256 ? std::string(253, 'n') + "..." : name;
    EXPECT_EQ(path_ + ": the list box \"" + shown + "\" has a text longer than the 65536 characters a widget may "
                      "show; it is cut there (and so is any other such text of the file)\n",
              told.str().substr(told.str().find(path_ + ": the")));
  }

  label_c* label = widgetAt<label_c>(*app, 0);
  label->setText(wstring_c(std::u16string(100000, u'x')));
  EXPECT_EQ(65536u, label->getText().size());
  button_c* button = widgetAt<button_c>(*app, 3);
  button->setText(wstring_c(std::u16string(65535, u'y') + u"\U0001F600"));
  EXPECT_EQ(std::u16string(65535, u'y'), button->getText());
}

namespace {
// The watchdog's note of opened files, called before the allocation that fails.
void (*watchdogOpened)(const char*) = nullptr;
void starveOnOpen(const char* _path) {
  watchdogOpened(_path);
  std::get_new_handler()();
}
}  // namespace

// Memory that runs out while a menu file is read is noted with the menu file, so that the game's
// last line names the file that asked for too much.
TEST_F(MenuFiles, MemoryThatRunsOutWhileLoadingNamesTheMenuFile) {
  const std::string xml = "<menu><page><name>P</name></page></menu>";
  const std::string path = writeFile("menu.xml", std::vector<unsigned char>(xml.begin(), xml.end()));
  script_watchdog_c::start();
  watchdogOpened = ifile_c::openedHook;
  ASSERT_NE(nullptr, watchdogOpened);
  ifile_c::openedHook = starveOnOpen;
  {
    watched_turn_c turn("a window message");
    EXPECT_THROW(loadMenuFile(path.c_str()), std::bad_alloc);
  }
  ifile_c::openedHook = watchdogOpened;
  EXPECT_EQ("out of memory while the game was busy with a window message: loading the menu \"" + path +
                "\" (the last file it opened: \"" + path + "\")",
            script_watchdog_c::outOfMemoryText());
  script_watchdog_c::stop();
}
