#pragma once
// How the wizard's pages talk to the user outside their own controls: message boxes and questions
// (tests and unattended callers replace the sink). Long work goes through gui/BackgroundJob.
#include "gui/BackgroundJob.h"

#include <functional>
#include <string>

class QWidget;
class QString;

namespace quandrel {

class TWizardMessages {
public:
    // Shows a message (a warning box by default). A test sets Sink to record messages instead.
    static void Show(QWidget* parent, const std::string& text);
    static inline std::function<void(const std::string&)> Sink;
    // An outcome that went well (an information box); the same Sink records it.
    static void Inform(QWidget* parent, const std::string& text);
    // A Yes/No question (Yes is true). With Sink set and no AskSink, the answer is No.
    static bool Ask(QWidget* parent, const std::string& question);
    static inline std::function<bool(const std::string&)> AskSink;
};

// The trimmed text of a QString as UTF-8.
std::string ToStd(const QString& text);

} // namespace quandrel
