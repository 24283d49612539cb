#include "platform/ScreenDescription.h"

#include <cstdio>

#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/Switch.h"
#include "platform/View.h"

namespace pucklane {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += ' ';
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string sliderText(const Slider& slider) {
    if (!slider.valueText().empty()) return slider.valueText();
    char text[16];
    std::snprintf(text, sizeof text, "%d percent",
                  static_cast<int>(slider.value() * 100.0f + 0.5f));
    return text;
}

}  // namespace

ScreenDescription::ScreenDescription(View& scope, const View* focused)
    : dialog_(scope.accessibilityDialog()), focused_(focused) {
    collect(scope, !scope.isUserInteractionEnabled(), dialog_);
    flushText();
}

void ScreenDescription::flushText() {
    if (!pending_.empty()) items_.push_back({"text", pending_, nullptr, false});
    pending_.clear();
}

void ScreenDescription::collect(View& view, bool disabled, const std::string& skip) {
    for (const auto& child : view.subviews()) {
        View& v = *child;
        if (v.isHidden() || !(v.alpha() > 0.0f) || v.isAccessibilityHidden()) continue;
        // Faint and deaf: shown as unavailable.
        const bool off = disabled || !v.isUserInteractionEnabled() || v.alpha() < 0.5f;
        const std::string heading = v.accessibilityHeading();
        if (!heading.empty()) {
            flushText();
            items_.push_back({"heading", heading, nullptr, false});
            collect(v, off, heading);
            continue;
        }
        if (auto* label = dynamic_cast<Label*>(&v)) {
            // The text a heading or a dialog's name already says is not said again.
            if (!label->text().empty() && label->text() != skip && label->text() != dialog_) {
                flushText();
                pending_ = label->text();
            }
        } else if (auto* control = dynamic_cast<Control*>(&v)) {
            std::string name = control->accessibilityLabel();
            if (auto* button = dynamic_cast<Button*>(control); name.empty() && button != nullptr) {
                name = button->title();
            }
            if (name.empty()) {
                name = pending_;
                pending_.clear();
            } else {
                flushText();
            }
            const char* kind = dynamic_cast<Switch*>(control) != nullptr             ? "switch"
                               : dynamic_cast<Slider*>(control) != nullptr           ? "slider"
                               : dynamic_cast<SegmentedControl*>(control) != nullptr ? "choice"
                                                                                     : "button";
            if (control == focused_) focus_ = static_cast<int>(controls_.size());
            items_.push_back({kind, name, control, off});
            controls_.push_back(control);
            continue;  // a control's parts are its own
        }
        collect(v, off, skip);
    }
}

std::string ScreenDescription::json() const {
    std::string out =
        "{\"dialog\":" + quoted(dialog_) + ",\"focus\":" + std::to_string(focus_) + ",\"items\":[";
    int id = 0;
    for (const Item& item : items_) {
        if (out.back() != '[') out += ",";
        out += "{\"kind\":\"" + item.kind + "\",\"label\":" + quoted(item.label);
        if (Control* c = item.control) {
            out += ",\"id\":" + std::to_string(id++);
            if (item.disabled) out += ",\"disabled\":true";
            char number[32];
            if (auto* s = dynamic_cast<Switch*>(c)) {
                out += std::string(",\"value\":") + (s->isOn() ? "1" : "0");
            } else if (auto* slider = dynamic_cast<Slider*>(c)) {
                std::snprintf(number, sizeof number, "%.4g", static_cast<double>(slider->value()));
                out += std::string(",\"value\":") + number +
                       ",\"text\":" + quoted(sliderText(*slider));
            } else if (auto* segments = dynamic_cast<SegmentedControl*>(c)) {
                out +=
                    ",\"value\":" + std::to_string(segments->selectedSegment()) + ",\"options\":[";
                for (int i = 0; i < segments->numberOfSegments(); ++i) {
                    out += (i > 0 ? "," : "") + quoted(segments->titleForSegment(i));
                }
                out += "]";
            }
        }
        out += "}";
    }
    return out + "]}";
}

Control* ScreenDescription::control(int id) const {
    return id >= 0 && static_cast<std::size_t>(id) < controls_.size()
               ? controls_[static_cast<std::size_t>(id)]
               : nullptr;
}

bool ScreenDescription::setFromPage(int id, double value) const {
    Control* c = control(id);
    if (c == nullptr) return false;
    for (const Item& item : items_) {
        if (item.control == c && item.disabled) return false;
    }
    if (auto* s = dynamic_cast<Switch*>(c)) {
        if (s->isOn() != (value != 0.0)) s->activate();
    } else if (auto* slider = dynamic_cast<Slider*>(c)) {
        slider->setValue(static_cast<float>(value));
        slider->sendAction();
    } else if (auto* segments = dynamic_cast<SegmentedControl*>(c)) {
        const int want = static_cast<int>(value);
        if (want >= 0 && want < segments->numberOfSegments() &&
            want != segments->selectedSegment()) {
            segments->setSelectedSegment(want);
            segments->sendAction();
        }
    } else {
        c->activate();  // may take this screen away: nothing after it
    }
    return true;
}

}  // namespace pucklane
