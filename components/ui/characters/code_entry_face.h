#pragma once
// The face of a field a room or friend code is typed in.
class QLineEdit;

namespace quill::client {

// While the field is empty its hint ("Room code", "Join friend code") is set
// in the interface face, as the texts around it are; once a code is typed
// it is drawn in the face of figures, whose digits stand on the line and do
// not pass for letters when the code is read out. The field follows its
// text from then on.
void followCodeEntryFace(QLineEdit* entry, double pixelSize);

}  // namespace quill::client
