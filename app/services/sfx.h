#pragma once

#include <QCoroTask>
#include <QString>

namespace quib {

// Short sound effects by name: the WAV file in the sound folder when the host plays it, else the
// named system sound; giggles without a file are silent. Never fails towards the caller.
class Sfx {
public:
    static QCoro::Task<> play(QString name, double volume = 0.9);  // by value: it outlives the caller's temporaries
    // One of "giggle1", "giggle2", "giggle3" at random.
    static QCoro::Task<> giggle();

    // The folder the sounds come from: share/velmora-quib/sfx of the installed layout, else
    // assets/sfx beside the app library (the source tree's app/assets/sfx in a build tree).
    // Replaceable so a test can point it elsewhere.
    static QString folder();
    static void setFolder(const QString& path);
};

} // namespace quib
