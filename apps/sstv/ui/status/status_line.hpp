// What the status bar shows, in the order it shows it: lost samples, errors and notices from the
// left, call signs and the audio state from the right. Derived afresh every frame from the App.
#pragma once

#include <string>
#include <vector>

namespace tessaron::app {

class App;

struct StatusItem {
    std::string text;
    bool error = false;  // drawn in the error colour

    friend bool operator==(const StatusItem&, const StatusItem&) = default;
};

struct StatusLine {
    std::vector<StatusItem> left;    // left to right
    std::vector<std::string> right;  // from the right edge leftwards: call signs, output, input
};

StatusLine status_line(const App& app);

}  // namespace tessaron::app
