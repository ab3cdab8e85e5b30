#pragma once

#include "MessageBox.h"

#include <QList>

namespace platform::fake {

// Records every box and answers from a queue, then with the box's default button.
class RecordingMessageBoxes final : public MessageBoxService {
public:
    MsgAnswer show(const MsgBox& box) override
    {
        shown << box;
        return answers.isEmpty() ? defaultAnswer(box) : answers.takeFirst();
    }

    QList<MsgBox> shown;
    QList<MsgAnswer> answers;
};

} // namespace platform::fake
