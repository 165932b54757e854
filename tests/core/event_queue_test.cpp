/*
 * Checks the global event queue. post_event only queues a message. dispatch_event_queue hands each
 * queued message to every live client in registration order and then releases the owned ones.
 * send_event does both at once. Clients join by being constructed and leave when destroyed, even
 * during a dispatch. Every test shares log_lines and releases, which the fixture clears after
 * draining whatever an earlier test left queued.
 */
#include "core/event_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> log_lines;
int releases = 0;

// Installed as the release hook of every NAMED_MESSAGE. The check proves the pointer-sized user
// value reaches the hook unchanged, and the counter lets a test tell owned messages (released)
// from unowned ones (never released).
void count_release(EVENT_MESSAGE* message, PTR_INT_CAST user_value)
{
    EXPECT_EQ((PTR_INT_CAST)message, user_value) << "the user value is the poster's, whole";
    releases++;
}

struct NAMED_MESSAGE : EVENT_MESSAGE
{
    explicit NAMED_MESSAGE(const std::string& text) : EVENT_MESSAGE(1), name(text)
    {
        user_value = (PTR_INT_CAST)this;
        release = count_release;
    }
    std::string name; // freed only if the message is deleted as what it is
};

struct CLIENT : MARN_EVENT_CLIENT
{
    explicit CLIENT(const char* client_name) : name(client_name) {}
    void handle_event(EVENT_MESSAGE* message) override
    {
        // Messages of other types log as "?" and a null message logs as "null", so a test can see
        // that null is passed on to handlers.
        NAMED_MESSAGE* named = dynamic_cast<NAMED_MESSAGE*>(message);
        log_lines.push_back(name + ":" + (named ? named->name : std::string(message ? "?" : "null")));
        if (on_event)
            on_event(message);
    }
    std::string name;
    std::function<void(EVENT_MESSAGE*)> on_event;
};

struct EventQueueTest : ::testing::Test
{
    void SetUp() override
    {
        dispatch_event_queue(); // nothing left over from elsewhere
        log_lines.clear();
        releases = 0;
    }
};
} // namespace

TEST_F(EventQueueTest, DeliversInPostingOrderToClientsInRegistrationOrder)
{
    CLIENT first("1");
    CLIENT second("2");
    post_event(new NAMED_MESSAGE("a"), true);
    post_event(new NAMED_MESSAGE("b"), true);
    // Lives on the stack and is posted unowned, so it is delivered but not released; that is why
    // releases ends at 2, not 3.
    NAMED_MESSAGE kept("c");
    post_event(&kept, false);
    EXPECT_TRUE(log_lines.empty()) << "posting only queues";

    dispatch_event_queue();
    EXPECT_EQ((std::vector<std::string>{"1:a", "2:a", "1:b", "2:b", "1:c", "2:c"}), log_lines);
    EXPECT_EQ(2, releases) << "only owned messages are released";
    EXPECT_EQ(0, event_queue().count);

    log_lines.clear();
    dispatch_event_queue();
    EXPECT_TRUE(log_lines.empty());
}

TEST_F(EventQueueTest, OwnedMessagesAreReleasedWithoutClients)
{
    post_event(new NAMED_MESSAGE("lonely"), true);
    dispatch_event_queue();
    EXPECT_EQ(1, releases);

    // With no clients at all, send_event still releases an owned message at once, taking the count
    // from 1 to 2 without a dispatch.
    send_event(new NAMED_MESSAGE("sent"), true);
    EXPECT_EQ(2, releases);
}

TEST_F(EventQueueTest, SendDeliversAtOnceAndNullIsPassedOn)
{
    CLIENT only("1");
    send_event(nullptr, true);
    NAMED_MESSAGE now("now");
    send_event(&now, false);
    EXPECT_EQ((std::vector<std::string>{"1:null", "1:now"}), log_lines);
    EXPECT_EQ(0, releases);
}

TEST_F(EventQueueTest, MessagesPostedDuringADispatchWaitForTheNext)
{
    CLIENT poster("p");
    poster.on_event = [](EVENT_MESSAGE* message) {
        NAMED_MESSAGE* named = dynamic_cast<NAMED_MESSAGE*>(message);
        if (named && named->name == "first")
            post_event(new NAMED_MESSAGE("echo"), true);
        // So "echo", posted while "first" is handled, misses this pass and leaves one message
        // queued until the next dispatch.
        dispatch_event_queue(); // nested: must do nothing
    };
    post_event(new NAMED_MESSAGE("first"), true);
    post_event(new NAMED_MESSAGE("second"), true);

    dispatch_event_queue();
    EXPECT_EQ((std::vector<std::string>{"p:first", "p:second"}), log_lines);
    EXPECT_EQ(1, event_queue().count);

    dispatch_event_queue();
    EXPECT_EQ((std::vector<std::string>{"p:first", "p:second", "p:echo"}), log_lines);
    EXPECT_EQ(3, releases);
}

TEST_F(EventQueueTest, DestroyedClientsReceiveNothing)
{
    CLIENT stays("stays");
    {
        CLIENT gone("gone");
    }
    std::unique_ptr<MARN_EVENT_CLIENT> owned(new CLIENT("owned"));
    owned.reset(); // through the base: the derived part must be destroyed too

    NAMED_MESSAGE message("m");
    send_event(&message, false);
    EXPECT_EQ(std::vector<std::string>{"stays:m"}, log_lines);
}

TEST_F(EventQueueTest, AClientMayDeleteItselfWhileHandling)
{
    CLIENT* temporary = new CLIENT("t");
    CLIENT after("after");
    // The client deletes itself on "x". "after" must still get "x", and the deleted client must
    // not be reached for "y".
    temporary->on_event = [temporary](EVENT_MESSAGE*) { delete temporary; };
    post_event(new NAMED_MESSAGE("x"), true);
    post_event(new NAMED_MESSAGE("y"), true);
    dispatch_event_queue();
    EXPECT_EQ((std::vector<std::string>{"t:x", "after:x", "after:y"}), log_lines);
    EXPECT_EQ(2, releases);
}
