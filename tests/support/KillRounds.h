#pragma once

// kill -9 rounds: a writer process is started again and again where its last run stopped and
// killed with SIGKILL at a random moment, and after each kill the test looks at what it left.

#include <filesystem>
#include <functional>

namespace fernwick::test {

// Runs `writer` with the arguments <folder> <first round> 25 times. The writer does one round of
// work after another from the first round on and prints each round's number on a line of its
// own once the round is finished. Each run is killed after 0 to 3 finished rounds and a random
// moment (up to 4 ms) of the next; the next run starts after the last round known finished.
// After each kill `check` gets that round (-1 while none is) and may raise it by one when it
// finds that the interrupted round finished before the kill without saying so. A fatal failure
// in `check` ends the rounds. Answers the last round known finished.
int runKillRounds(std::filesystem::path const& writer, std::filesystem::path const& folder,
    std::function<void(int& finished)> const& check);

}
