// Speech: the rewritten text, and stand-in "festival" scripts found first on
// the search path, which record what they get and how long they live.
#include "platform/linux/speech.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/marn_string.h"
#include "test_support.h"

namespace {

volatile sig_atomic_t pipe_signals = 0;
void count_pipe_signal(int) { pipe_signals = pipe_signals + 1; }

// Waits up to five seconds for the condition.
template <class CONDITION>
bool eventually(CONDITION condition)
{
    for (int tries = 0; tries < 500; ++tries) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

bool process_exists(pid_t process) { return kill(process, 0) == 0 || errno != ESRCH; }

class SPEECH : public ::testing::Test
{
protected:
    SPEECH()
    {
        tree.make_folder("bin");
        tree.make_folder("record");
        const char* path = getenv("PATH");
        saved_path = path != nullptr ? path : "";
        setenv("PATH", (tree.sub("bin") + ":" + saved_path).c_str(), 1);
    }
    ~SPEECH() override
    {
        stop_speaking();
        setenv("PATH", saved_path.c_str(), 1);
    }

    // festival: records its pid, its arguments and its whole input, then runs
    // the tail of the script.
    void install_festival(const std::string& tail)
    {
        std::string record = tree.sub("record");
        tree.write_file("bin/festival", "#!/bin/sh\necho $$ > " + record + "/pid\necho \"$@\" > " + record +
                                            "/arguments\n" + tail);
        chmod(tree.sub("bin/festival").c_str(), 0755);
    }

    pid_t festival_pid()
    {
        EXPECT_TRUE(eventually([&] { return tree.read_file("record/pid").find('\n') != std::string::npos; }));
        return static_cast<pid_t>(atoi(tree.read_file("record/pid").c_str()));
    }

    TEMP_TREE tree;
    std::string saved_path;
};

TEST(SPEECH_TEXT, first_occurrences_are_rewritten)
{
    struct CASE
    {
        const char* text;
        const char* spoken;
    } cases[] = {
        {"one,two. three.", "one two, three."},
        {"It's \"quoted\" and $HOME", "It's \"quoted\" and $HOME"},
        {"a!b!c;d;e", "a,b!c,d;e"},
        {"x,y,z", "x y,z"},
        {",.", " ,"},
        {"Hi. Yes! No; maybe", "Hi, Yes, No, maybe"},
        {"", ""},
    };
    for (const CASE& c : cases) {
        MARN_STRING spoken;
        speech_text(c.text, &spoken);
        EXPECT_STREQ(spoken.text != nullptr ? spoken.text : "", c.spoken) << c.text;
    }
}

TEST_F(SPEECH, festival_gets_the_option_and_the_rewritten_text)
{
    install_festival("cat > " + tree.sub("record/input.part") + "\nmv " + tree.sub("record/input.part") + " " +
                     tree.sub("record/input") + "\n");
    ASSERT_TRUE(speak_text("one,two. three."));
    ASSERT_TRUE(eventually([&] { return tree.exists("record/input"); }));
    EXPECT_EQ(tree.read_file("record/arguments"), "--tts\n");
    EXPECT_EQ(tree.read_file("record/input"), "one two, three.\n");
    // The process ended by itself: no longer speaking, and reaped.
    pid_t festival = festival_pid();
    EXPECT_TRUE(eventually([] { return !is_speaking(); }));
    EXPECT_FALSE(process_exists(festival));
}

// A text beyond what a pipe holds, to a festival that reads nothing until the
// test lets it (or ten seconds have passed): the call does not wait for it,
// and festival still gets the whole text, on its input alone.
TEST_F(SPEECH, long_text_to_a_stalling_festival_returns_at_once)
{
    std::string record = tree.sub("record");
    install_festival("i=0\nwhile [ ! -e " + record + "/go ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n" +
                     "readlink /proc/$$/fd/* > " + record + "/descriptors 2>/dev/null\n" + "cat > " + record +
                     "/input.part\nmv " + record + "/input.part " + record + "/input\n");
    std::string text;
    for (int line = 0; text.size() < 200000; ++line)
        text += "line " + std::to_string(line) + " of a long text to speak\n";
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(speak_text(text.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    tree.write_file("record/go", "");
    ASSERT_TRUE(eventually([&] { return tree.exists("record/input"); }));
    EXPECT_TRUE(tree.read_file("record/input") == text + "\n");
    // The text reaches festival as its standard input and through no other
    // descriptor: what this process opened for it is closed on exec.
    std::string descriptors = tree.read_file("record/descriptors");
    std::string input = descriptors.substr(0, descriptors.find('\n') + 1);
    ASSERT_GT(input.size(), 1u) << descriptors;
    EXPECT_EQ(descriptors.find(input, input.size()), std::string::npos) << descriptors;
    EXPECT_TRUE(eventually([] { return !is_speaking(); }));
}

TEST_F(SPEECH, stop_speaking_kills_and_reaps)
{
    install_festival("cat > /dev/null\nexec sleep 30\n");
    ASSERT_TRUE(speak_text("Hello"));
    pid_t festival = festival_pid();
    EXPECT_TRUE(is_speaking());
    stop_speaking();
    EXPECT_FALSE(is_speaking());
    EXPECT_FALSE(process_exists(festival));
    stop_speaking();   // nothing running: nothing happens
    EXPECT_FALSE(is_speaking());
}

TEST_F(SPEECH, new_speech_stops_the_running_one)
{
    install_festival("cat > /dev/null\nexec sleep 30\n");
    ASSERT_TRUE(speak_text("first"));
    pid_t first = festival_pid();
    unlink(tree.sub("record/pid").c_str());
    ASSERT_TRUE(speak_text("second"));
    pid_t second = festival_pid();
    EXPECT_NE(first, second);
    EXPECT_FALSE(process_exists(first));
    EXPECT_TRUE(is_speaking());
}

TEST_F(SPEECH, missing_festival_is_no_speech)
{
    setenv("PATH", tree.sub("bin").c_str(), 1);
    EXPECT_FALSE(speak_text("nobody listens"));
    EXPECT_FALSE(is_speaking());
}

TEST_F(SPEECH, festival_ending_without_reading_raises_no_pipe_signal)
{
    install_festival("exit 0\n");
    struct sigaction counting = {}, previous = {};
    counting.sa_handler = count_pipe_signal;
    sigemptyset(&counting.sa_mask);
    sigaction(SIGPIPE, &counting, &previous);
    pipe_signals = 0;
    // More than a pipe holds, so the write is still going when festival ends.
    std::string text(1 << 20, 'a');
    EXPECT_TRUE(speak_text(text.c_str()));
    EXPECT_TRUE(eventually([] { return !is_speaking(); }));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(pipe_signals, 0);
}

} // namespace
