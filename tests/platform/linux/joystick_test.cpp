/*
 * Exercises the joystick layer against plain files under a temporary tree, which the fixture
 * points to through the global joystick_device_root. joystick_apply_event folds one event into a
 * JOYSTICK_STATE. open_joystick maps the numbers 1 and 2 onto the js and djs device series.
 * joystick_read and joystick_get_info open the device on first use and keep it open, so
 * joystick_descriptor reports it afterwards. close_joysticks drops every kept descriptor. The
 * fixture calls it before clearing the root, so no test inherits another's open device.
 */
#include "platform/linux/joystick.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The aggregate order is a zero leading field, then value, type and number, so call sites read as
// type, number, value.
JOYSTICK_EVENT event(INT_U8 type, INT_U8 number, INT_S16 value) { return JOYSTICK_EVENT{0, value, type, number}; }

std::string event_bytes(const std::vector<JOYSTICK_EVENT>& events)
{
    // The raw records are laid end to end exactly as the device file holds them. Each record is
    // sizeof(JOYSTICK_EVENT) bytes, so any shorter tail appended after them is a partial record.
    return std::string(reinterpret_cast<const char*>(events.data()), events.size() * sizeof(JOYSTICK_EVENT));
}

// The path a descriptor was opened with, relative to root.
std::string opened_path(int descriptor, const std::string& root)
{
    // The /proc/self/fd link resolves to the absolute path behind the descriptor. readlink does
    // not add a terminator, so only the returned length is used.
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return "";
    std::string path(target, static_cast<size_t>(length));
    // Stripping the tree prefix turns "<root>/dev/js0" into "/dev/js0", which can be compared with
    // fixed expectations. A path outside root comes back whole.
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

// Joystick devices as plain files in a private tree.
class JOYSTICK_TEST : public ::testing::Test
{
protected:
    JOYSTICK_TEST()
    {
        tree.make_folder("dev/input");
        root = tree.path();
        // joystick_device_root keeps the c_str of the member root, so root must outlive every use
        // of that pointer. The destructor therefore resets it before root is destroyed.
        joystick_device_root = root.c_str();
    }
    ~JOYSTICK_TEST() override
    {
        // Descriptors are closed while the root still names this tree, and before the pointer is
        // cleared.
        close_joysticks();
        joystick_device_root = "";
    }
    TEMP_TREE tree;
    std::string root;
};

} // namespace

TEST(JOYSTICK_EVENTS, decoding_updates_buttons_and_axes)
{
    struct CASE
    {
        const char* name;
        JOYSTICK_EVENT event;
        INT_U32 buttons;
        INT_S32 axes[JOYSTICK_AXES];
    } cases[] = {
        {"button 0 down", event(JOYSTICK_EVENT_BUTTON, 0, 1), 0x5, {1, 2, 3, 4, 5, 6}},
        {"button 2 up", event(JOYSTICK_EVENT_BUTTON, 2, 0), 0x0, {1, 2, 3, 4, 5, 6}},
        {"any non-zero value is down", event(JOYSTICK_EVENT_BUTTON, 31, -3), 0x80000004u, {1, 2, 3, 4, 5, 6}},
        {"initial state counts like a live event", event(JOYSTICK_EVENT_BUTTON | JOYSTICK_EVENT_INIT, 1, 1), 0x6,
         {1, 2, 3, 4, 5, 6}},
        {"axis 0", event(JOYSTICK_EVENT_AXIS, 0, -32767), 0x4, {-32767, 2, 3, 4, 5, 6}},
        {"axis 5 initial", event(JOYSTICK_EVENT_AXIS | JOYSTICK_EVENT_INIT, 5, 32767), 0x4, {1, 2, 3, 4, 5, 32767}},
        {"axis 6 ignored", event(JOYSTICK_EVENT_AXIS, 6, 99), 0x4, {1, 2, 3, 4, 5, 6}},
        {"button 32 ignored", event(JOYSTICK_EVENT_BUTTON, 32, 1), 0x4, {1, 2, 3, 4, 5, 6}},
        {"unknown type ignored", event(0x04, 0, 1), 0x4, {1, 2, 3, 4, 5, 6}},
        {"init flag alone ignored", event(JOYSTICK_EVENT_INIT, 0, 1), 0x4, {1, 2, 3, 4, 5, 6}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from button 2 down (0x4), axes 1..6 and updated 7. For example,
        // "button 0 down" gives 0x4|0x1 = 0x5, and button 31 with -3 gives 0x4|0x80000000 =
        // 0x80000004.
        JOYSTICK_STATE state = {0x4, {1, 2, 3, 4, 5, 6}, 7, 1};
        joystick_apply_event(&state, c.event);
        EXPECT_EQ(state.buttons, c.buttons);
        EXPECT_EQ(std::vector<INT_S32>(state.axes, state.axes + JOYSTICK_AXES),
                  std::vector<INT_S32>(c.axes, c.axes + JOYSTICK_AXES));
        // Applying an event never touches updated; only the read path resets it.
        EXPECT_EQ(state.updated, 7);
    }
}

TEST_F(JOYSTICK_TEST, without_devices_both_probes_fail_and_nothing_stays_open)
{
    for (INT_U16 number : {1, 2}) {
        JOYSTICK_STATE state = {};
        state.number = number;
        JOYSTICK_INFO info = {};
        EXPECT_FALSE(joystick_get_info(&state, &info));
        EXPECT_FALSE(joystick_read(&state));
        // A failed probe leaves no descriptor behind for either number.
        EXPECT_EQ(joystick_descriptor(static_cast<INT_S16>(number)), -1);
    }
    EXPECT_EQ(open_joystick(1), -1);
}

TEST_F(JOYSTICK_TEST, numbers_other_than_one_and_two_are_refused)
{
    // The device files do exist, so the refusals below come from the number alone, not from
    // missing devices.
    tree.write_file("dev/js0", "");
    tree.write_file("dev/js1", "");
    tree.write_file("dev/js2", "");
    for (INT_U16 number : {0, 3}) {
        JOYSTICK_STATE state = {};
        state.number = number;
        JOYSTICK_INFO info = {};
        EXPECT_FALSE(joystick_get_info(&state, &info));
        EXPECT_FALSE(joystick_read(&state));
    }
    EXPECT_EQ(open_joystick(0), -1);
}

TEST_F(JOYSTICK_TEST, devices_are_counted_across_both_series)
{
    struct CASE
    {
        const char* name;
        std::vector<const char*> devices;
        std::vector<const char*> found;   // what n = 1, 2, ... open; then -1
    } cases[] = {
        {"first series", {"dev/js0", "dev/js1"}, {"/dev/js0", "/dev/js1"}},
        {"input folder stands in for a missing js", {"dev/input/js0", "dev/js1"}, {"/dev/input/js0", "/dev/js1"}},
        {"js first when both exist", {"dev/js0", "dev/input/js0"}, {"/dev/js0"}},
        {"second series after a gap", {"dev/js0", "dev/djs0", "dev/djs1"}, {"/dev/js0", "/dev/djs0", "/dev/djs1"}},
        // No djs0: the input device one further stands in and the series skips two.
        {"second series through the input folder",
         {"dev/input/js1", "dev/djs1", "dev/djs2"},
         {"/dev/input/js1", "/dev/djs2"}},
        {"nothing", {}, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh tree, so devices of one case cannot satisfy another.
        TEMP_TREE devices;
        devices.make_folder("dev/input");
        for (const char* device : c.devices)
            devices.write_file(device, "");
        std::string device_root = devices.path();
        joystick_device_root = device_root.c_str();
        // The loop runs one past the expected list, so the first number beyond the found devices
        // must give -1.
        for (size_t n = 1; n <= c.found.size() + 1; ++n) {
            INT_S32 descriptor = open_joystick(static_cast<INT_S16>(n));
            if (n > c.found.size()) {
                EXPECT_EQ(descriptor, -1) << "n = " << n;
                continue;
            }
            ASSERT_GE(descriptor, 0) << "n = " << n;
            EXPECT_EQ(opened_path(descriptor, device_root), c.found[n - 1]) << "n = " << n;
            // The descriptor came straight from open_joystick, so the test closes it itself.
            close(descriptor);
        }
    }
    // The fixture's root is restored so the destructor closes joysticks against the tree it made.
    joystick_device_root = root.c_str();
}

TEST_F(JOYSTICK_TEST, read_applies_every_pending_event_and_keeps_the_device_open)
{
    tree.write_file("dev/js0", event_bytes({
                                   event(JOYSTICK_EVENT_BUTTON | JOYSTICK_EVENT_INIT, 0, 1),
                                   event(JOYSTICK_EVENT_AXIS | JOYSTICK_EVENT_INIT, 1, -100),
                                   event(JOYSTICK_EVENT_AXIS, 6, 5),
                                   event(JOYSTICK_EVENT_BUTTON, 3, 1),
                                   event(JOYSTICK_EVENT_BUTTON, 0, 0),
                               }) +
                                   "\x01\x02\x03");   // a torn record ends the reading
    JOYSTICK_STATE state = {};
    state.number = 1;
    state.updated = 9;
    ASSERT_TRUE(joystick_read(&state));
    EXPECT_EQ(state.buttons, 0x8u);
    EXPECT_EQ(state.axes[1], -100);
    EXPECT_EQ(state.axes[0], 0);
    // A successful read sets updated from 9 to 0.
    EXPECT_EQ(state.updated, 0);
    INT_S32 descriptor = joystick_descriptor(1);
    EXPECT_GE(descriptor, 0);

    // Joystick 2 has no device of its own.
    JOYSTICK_STATE second = {};
    second.number = 2;
    EXPECT_FALSE(joystick_read(&second));

    // A second read uses the same descriptor and finds nothing new.
    ASSERT_TRUE(joystick_read(&state));
    EXPECT_EQ(joystick_descriptor(1), descriptor);
    EXPECT_EQ(state.buttons, 0x8u);

    close_joysticks();
    EXPECT_EQ(joystick_descriptor(1), -1);
}

TEST_F(JOYSTICK_TEST, info_of_a_device_that_answers_no_questions)
{
    tree.write_file("dev/js0", "");
    JOYSTICK_STATE state = {};
    state.number = 1;
    JOYSTICK_INFO info;
    // Filling the struct with 0x55 shows that every field checked below was written by
    // joystick_get_info, not left over in memory.
    memset(&info, 0x55, sizeof info);
    ASSERT_TRUE(joystick_get_info(&state, &info));
    // A regular file answers none of the device queries, so the defaults appear: no buttons, every
    // axis -32767..32767 and no axis flags.
    EXPECT_EQ(info.button_count, 0);
    for (const JOYSTICK_RANGE& range : info.axes) {
        EXPECT_EQ(range.minimum, -32767);
        EXPECT_EQ(range.maximum, 32767);
    }
    EXPECT_EQ(info.has_axis_0 | info.has_axis_1 | info.has_axis_2 | info.has_axis_3 | info.has_more, 0);
    // Getting the info opens the device and keeps it open, like a read does.
    EXPECT_GE(joystick_descriptor(1), 0);
}
