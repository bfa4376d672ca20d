/*
 * Shows wizard messages and questions. When Sink is set, text goes to it in place of a message
 * box; for Ask, AskSink answers first, and Sink alone answers no.
 */
#include "wizard/WizardMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace quandrel {

void TWizardMessages::Show(QWidget* parent, const std::string& text) {
    if (Sink) {
        Sink(text);
        return;
    }
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), QString::fromStdString(text));
}

void TWizardMessages::Inform(QWidget* parent, const std::string& text) {
    if (Sink) {
        Sink(text);
        return;
    }
    QMessageBox::information(parent, QApplication::applicationDisplayName(), QString::fromStdString(text));
}

bool TWizardMessages::Ask(QWidget* parent, const std::string& question) {
    if (AskSink) return AskSink(question);
    if (Sink) return false;
    return QMessageBox::question(parent, QApplication::applicationDisplayName(),
                                 QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

// Surrounding whitespace is trimmed before conversion.
std::string ToStd(const QString& text) {
    return text.trimmed().toStdString();
}

} // namespace quandrel
