// One named argument of a localised text: the value of `{ $name }` in a message, either a text
// inserted as it is or a number written in its shortest form.
#pragma once

#include <string>
#include <variant>

namespace tessaron::shell {

struct TextArgument {
    std::string name;  // without "$", such as "percent"
    std::variant<std::string, double> value;

    friend bool operator==(const TextArgument&, const TextArgument&) = default;
};

}  // namespace tessaron::shell
