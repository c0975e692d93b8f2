#pragma once
// A command line's options as one table: the parser walks it, --help is printed from it, and the
// manual pages' test reads it, so each option is written down once.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One row of a table: an option that `apply` takes, a heading (only `help`), or a line of help
// for something that is not an option, a key for instance (`names` and `help`, no `apply`).
template <typename Target>
struct Option {
  std::string_view names;  // "--scale", or several: "-h, -?, --help, --version"
  std::string_view value;  // the value that follows the option in the help ("N"); none for a flag
  std::string_view help;
  // Takes the option and its value; false, with why in `message`, when the value is refused.
  bool (*apply)(Target& target, const std::string& value, std::string& message) = nullptr;
  bool endsOptions = false;  // the options after it are not looked at (--help, --version)

  bool Names(std::string_view argument) const {
    for (std::string_view rest = names; !rest.empty();) {
      const std::size_t comma = rest.find(", ");
      if (rest.substr(0, comma) == argument) return apply != nullptr;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    return false;
  }
};

// The help of a table: headings as they stand, every other row indented by two with its help
// starting at `column`.
template <typename Target, std::size_t N>
std::string OptionHelp(const Option<Target> (&table)[N], std::size_t column) {
  std::string text;
  for (const Option<Target>& row : table) {
    if (row.names.empty()) {
      text.append(row.help).append("\n");
      continue;
    }
    std::string left = "  ";
    left.append(row.names);
    if (!row.value.empty()) left.append(" ").append(row.value);
    if (!row.help.empty()) {
      left.resize(std::max(left.size() + 1, column), ' ');
      left.append(row.help);
    }
    text.append(left).append("\n");
  }
  return text;
}

// Every name of every option in a table, for the manual pages' test.
template <typename Target, std::size_t N>
std::vector<std::string> OptionNames(const Option<Target> (&table)[N]) {
  std::vector<std::string> names;
  for (const Option<Target>& row : table) {
    if (row.apply == nullptr) continue;
    for (std::string_view rest = row.names; !rest.empty();) {
      const std::size_t comma = rest.find(", ");
      names.emplace_back(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
  }
  return names;
}

// Takes the options at the front of `args` into `target`: up to the first argument that is
// neither an option of the table nor begins with "--", or up to and past "--". `next` is then
// the first argument that is not an option. False with a message ("PROGRAM: ...") for an
// option the table does not have (`unknown` says so: "unknown option --x (see --help)" from
// "unknown option " and " (see --help)"), a missing value, or a value refused.
template <typename Target, std::size_t N>
bool ParseOptions(const Option<Target> (&table)[N], const std::vector<std::string>& args,
                  std::string_view program, std::string_view unknownLead,
                  std::string_view unknownTail, Target& target, std::size_t& next,
                  std::string& message) {
  const std::string lead = std::string(program) + ": ";
  for (next = 0; next < args.size(); ++next) {
    const std::string& arg = args[next];
    if (arg == "--") {
      ++next;
      return true;
    }
    const Option<Target>* option = nullptr;
    for (const Option<Target>& row : table) {
      if (row.Names(arg)) option = &row;
    }
    if (option == nullptr && !arg.starts_with("--")) return true;
    if (option == nullptr) {
      message = lead + std::string(unknownLead) + arg + std::string(unknownTail);
      return false;
    }
    std::string value;
    if (!option->value.empty()) {
      if (next + 1 >= args.size()) {
        message = lead + "option " + arg + " needs a value";
        return false;
      }
      value = args[++next];
    }
    if (!option->apply(target, value, message)) {
      message = lead + message;
      return false;
    }
    if (option->endsOptions) {
      ++next;
      return true;
    }
  }
  return true;
}

}  // namespace host
