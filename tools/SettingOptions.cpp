#include "SettingOptions.h"

#include <cctype>
#include <string>

namespace pucklane {

namespace {

std::string readChoice(const std::string& option, const std::string& text, const char* a,
                       double valueA, const char* b, double valueB, double& out) {
    if (text == a) {
        out = valueA;
    } else if (text == b) {
        out = valueB;
    } else {
        return option + " takes " + a + " or " + b + ", not '" + text + "'";
    }
    return {};
}

}  // namespace

std::string readPosition(const std::string& option, const std::string& text, double& out) {
    return readDecimal(option, text, 0.0, 1.0, "a setting position", out);
}

void addSettingOptions(ArgParser& args, std::function<void(const SettingField&, double)> onValue) {
    for (const SettingField& field : GameInfo::settingFields()) {
        if (field.option == nullptr) continue;
        const std::string name = std::string("--") + field.option;
        const char* value = "P";
        std::string help = field.label;
        if (!help.empty()) help[0] = static_cast<char>(std::tolower(help[0]));
        switch (field.kind) {
            case SettingField::Kind::Position:
                help += " setting, 0..1";
                break;
            case SettingField::Kind::Flag:
                value = "on|off";
                help += ": on or off";
                break;
            case SettingField::Kind::Target:
                value = "11|21";
                help = "match target";
                break;
        }
        args.option(name, value, help, [&field, name, onValue](const std::string& v) {
            double out = 0.0;
            std::string problem;
            switch (field.kind) {
                case SettingField::Kind::Position:
                    problem = readPosition(name, v, out);
                    break;
                case SettingField::Kind::Flag:
                    problem = readChoice(name, v, "on", 1.0, "off", 0.0, out);
                    break;
                case SettingField::Kind::Target:
                    problem = readChoice(name, v, "11", 11.0, "21", 21.0, out);
                    break;
            }
            if (problem.empty()) onValue(field, out);
            return problem;
        });
    }
}

}  // namespace pucklane
