// Collects what is written to std::cerr while it lives, for checking the player's exact lines.
// Lines written from SDL's audio thread land here too; read text() only once that thread has
// ended (after the player is destroyed) or when no callback can run.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

class CerrCapture {
public:
    CerrCapture() : previous(std::cerr.rdbuf(captured.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(previous); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;

    std::string text() const { return captured.str(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(captured.str());
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};
