/*
 * Plays the platform's dialogs from queues filled by the test. Each dialog call first records what
 * it was asked in a public vector, then takes the next answer from the front of its queue; an
 * empty queue gives the answer of a user who cancels or says No. Message boxes call onMessage
 * after recording, while the box counts as open. yieldToEventLoop runs the real event loop.
 */
#include "tests/support/scripted_platform.h"

#include <QCoreApplication>

namespace tl::test {

namespace {
// The front is moved out before it is popped, and an empty queue gives the fallback without
// changing the queue.
template <class T> T takeFront(std::deque<T>& queue, T fallback) {
    if (queue.empty())
        return fallback;
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}
} // namespace

MessageAnswer ScriptedPlatform::messageBox(const QString& text, const QString& caption,
                                           MessageStyle style) {
    // The message is recorded before onMessage runs, so the handler sees it as messages.back() and
    // counts it among the boxes shown.
    messages.push_back({text, caption, style, {}});
    if (onMessage)
        onMessage(messages.back());
    // A Yes/No box defaults to No and every other style to OK.
    const MessageAnswer fallback =
        style == MessageStyle::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    return takeFront(messageAnswers, fallback);
}

void ScriptedPlatform::messageBoxWithDetails(const QString& text, const QString& caption,
                                             const QString& details) {
    messages.push_back({text, caption, MessageStyle::Ok, details});
    if (onMessage)
        onMessage(messages.back());
}

QString ScriptedPlatform::inputBox(const QString& prompt, const QString& caption,
                                   const QString& preset) {
    prompts.push_back({prompt, caption, preset});
    return takeFront(inputAnswers, QString());
}

QString ScriptedPlatform::showOpen(QWidget*, const OpenFileRequest& request) {
    openRequests.push_back(request);
    // An empty queue gives an empty function and so an empty result; a queued function may throw,
    // and the throw reaches the caller as a real dialog's would.
    auto answer = takeFront(openAnswers, std::function<QString(const OpenFileRequest&)>());
    return answer ? answer(request) : QString();
}

QString ScriptedPlatform::browseForFolder(QWidget*, const QString& prompt,
                                          const QString& startFolder) {
    folderRequests.push_back({prompt, startFolder});
    return takeFront(folderAnswers, QString());
}

QStringList ScriptedPlatform::messageTexts() const {
    QStringList texts;
    for (const Message& message : messages)
        texts.append(message.text);
    return texts;
}

void ScriptedPlatform::yieldToEventLoop() {
    // Pending events of the real window run before control returns to the code under test.
    QCoreApplication::processEvents();
}

} // namespace tl::test
