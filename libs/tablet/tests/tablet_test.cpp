#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tablet/tablet.h"
#include "tablet/xinput.h"

namespace tablet {
namespace {

using xinput::Action;
using xinput::Record;
using xinput::Tool;

TEST(Normalize, Ranges) {
  struct Case {
    Sample in, out;
  } cases[] = {
      {{1.2f, 0, 0, -90, Kind::Pen}, {1, 0, 0, 270, Kind::Pen}},
      {{-0.1f, 100, -100, 720, Kind::Pen}, {0, 90, -90, 0, Kind::Pen}},
      {{NAN, NAN, INFINITY, NAN, Kind::Eraser}, {1, 0, 0, 0, Kind::Eraser}},
      {{0.5f, 10, -10, 359.5f, Kind::Pen}, {0.5f, 10, -10, 359.5f, Kind::Pen}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.in), c.out);
}

TEST(Deliver, NormalisesAndPassesNone) {
  std::vector<std::optional<Sample>> got;
  Sink sink = [&](std::optional<Sample> s) { got.push_back(s); };
  deliver(sink, Sample{2, 0, 0, 0, Kind::Pen});
  deliver(sink, std::nullopt);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]->pressure, 1);
  EXPECT_FALSE(got[1]);
}

TEST(ErrorText, Cases) {
  EXPECT_EQ((Error{Error::Kind::NotMainThread, ""}).text(), "tablet input must be started on the main thread");
  EXPECT_EQ((Error{Error::Kind::Unsupported, "x"}).text(), "tablet input unsupported: x");
  EXPECT_EQ((Error{Error::Kind::Failed, "y"}).text(), "tablet input failed: y");
}

TEST(Classify, ByNameAndPressure) {
  EXPECT_EQ(xinput::classify("Wacom Intuos Pro M Pen stylus", true), Tool::Pen);
  EXPECT_EQ(xinput::classify("Wacom Intuos Pro M Pen eraser", true), Tool::Eraser);
  EXPECT_EQ(xinput::classify("Wacom Intuos Pro M Pen cursor", true), Tool::Cursor);
  EXPECT_EQ(xinput::classify("Logitech USB Optical Mouse", false), Tool::Mouse);
}

xinput::DeviceInfo pen_device(Tool tool = Tool::Pen) {
  xinput::DeviceInfo d;
  d.id = 12;
  d.tool = tool;
  d.pressure = {2, 0, 65535};
  d.tilt_x = {3, -64, 63};
  d.tilt_y = {4, -64, 63};
  return d;
}

Record record(Record::Type t, Tool tool, float pressure = 0.5f, double tx = 0, double ty = 0, float rot = 0) {
  Record r;
  r.type = t;
  r.tool = tool;
  r.tablet_point = tool != Tool::Mouse && t != Record::Type::ProximityIn && t != Record::Type::ProximityOut;
  r.pressure = pressure;
  r.tilt_x = tx;
  r.tilt_y = ty;
  r.rotation = rot;
  return r;
}

TEST(Read, ScalesValuators) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  double values[] = {100, 200, 65535, 63, -64};
  Record r = xinput::read(Record::Type::Motion, pen_device(), values, 5);
  EXPECT_TRUE(r.tablet_point);
  EXPECT_FLOAT_EQ(r.pressure, 1.0f);
  EXPECT_DOUBLE_EQ(r.tilt_x, 1.0);
  EXPECT_DOUBLE_EQ(r.tilt_y, -1.0);
  double missing[] = {100, 200, nan, nan, nan};
  Record m = xinput::read(Record::Type::Motion, pen_device(), missing, 5);
  EXPECT_FLOAT_EQ(m.pressure, 1.0f);  // a pen without a pressure reading draws at full pressure
  EXPECT_DOUBLE_EQ(m.tilt_x, 0.0);
  xinput::DeviceInfo mouse;
  EXPECT_FALSE(xinput::read(Record::Type::Motion, mouse, values, 5).tablet_point);
}

TEST(StateMachine, RecordedEraserStroke) {
  xinput::State st;
  Action a = st.handle(record(Record::Type::ProximityIn, Tool::Eraser));
  ASSERT_TRUE(std::holds_alternative<Sample>(a));
  EXPECT_EQ(std::get<Sample>(a), (Sample{0, 0, 0, 0, Kind::Eraser}));
  Action drag = st.handle(record(Record::Type::Motion, Tool::Eraser, 0.7f, 1, 1));
  ASSERT_TRUE(std::holds_alternative<Sample>(drag));
  EXPECT_EQ(std::get<Sample>(drag), (Sample{0.7f, 60, -60, 0, Kind::Eraser}));
  EXPECT_TRUE(std::holds_alternative<xinput::Nothing>(st.handle(record(Record::Type::Release, Tool::Eraser))));
  EXPECT_TRUE(std::holds_alternative<std::nullopt_t>(st.handle(record(Record::Type::ProximityOut, Tool::Eraser))));
  EXPECT_FALSE(st.eraser());
  Action pen = st.handle(record(Record::Type::Press, Tool::Pen, 0.2f, 1.5, 0, -90));
  EXPECT_EQ(std::get<Sample>(pen), (Sample{0.2f, 60, 0, 270, Kind::Pen}));
}

TEST(StateMachine, PuckAndMouse) {
  xinput::State st;
  EXPECT_TRUE(std::holds_alternative<std::nullopt_t>(st.handle(record(Record::Type::ProximityIn, Tool::Cursor))));
  EXPECT_TRUE(std::holds_alternative<std::nullopt_t>(st.handle(record(Record::Type::Motion, Tool::Mouse))));
  EXPECT_TRUE(std::holds_alternative<xinput::Nothing>(st.handle(record(Record::Type::Other, Tool::Pen))));
}

}  // namespace
}  // namespace tablet
