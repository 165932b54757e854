// The installer builds its page manager before main: a child program with a
// static page manager runs two frames and ends cleanly (under the sanitizers
// too, which would end it with an error status).
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

TEST(StaticPageManager, RunsAndClosesBeforeAndAfterMain)
{
    std::string program = test_program_folder() + "/static_page_manager";
    // A missing or non-executable child program skips the test rather than failing it.
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "static_page_manager not built";
    // The child gets these two folders through MARN_TEST_HOME and MARN_TEST_ROOT below, so each
    // run has a fresh temporary tree.
    TEMP_TREE tree;
    tree.make_folder("home");
    tree.make_folder("root/tmp");
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and its copy of the read end is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<std::string> environment = {"MARN_TEST_HOME=" + tree.sub("home"),
                                            "MARN_TEST_ROOT=" + tree.sub("root")};
    // Every inherited variable passes through except DISPLAY, which is left out.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (strncmp(*entry, "DISPLAY=", 8) != 0)
            environment.push_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    char* argv[] = {&program[0], nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end before reading; otherwise read never sees end-of-file
    // while this process still holds a writer.
    close(output[1]);
    std::string text;
    char chunk[4096];
    ssize_t got;
    // Reads until end-of-file and only then reaps the child, so a child that fills the pipe is
    // never left blocked.
    while ((got = read(output[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The captured output is attached to each check, so a bad exit status shows what the child
    // printed.
    EXPECT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_EQ(text, "frame 0: code 10, widgets 1, pop-ups 1\n"
                    "frame 1: code 0, widgets 1, pop-ups 1\n"
                    "app_exit: released 1, widgets 0, pop-ups 0\n"
                    "exit: pop-ups 0, page manager gone\n");
}
