// Whether a field read back after typing through its tree holds the text as keys would have put it.
#include "host/a11y/tree_typing.h"

#include <gtest/gtest.h>

using namespace quib;

TEST(HoldsTyped, OnlyTheTextPutInAtOnePlaceCounts)
{
    struct Case {
        const char* before;
        const char* after;
        const char* typed;
        bool overSelection;
        bool holds;
    };
    const Case cases[] = {
        {"", "ñandú ¿Qué tal? 😀", "ñandú ¿Qué tal? 😀", false, true},
        {"Hola ", "Hola ñandú", "ñandú", false, true},
        {"Hola mundo", "Hola ñandú mundo", "ñandú ", false, true},
        // answered yes and did nothing, also when the field already held the same words
        {"Hola", "Hola", "Hola", false, false},
        {"", "", "ñandú", false, false},
        // a character lost or changed on the way
        {"", "nandu", "ñandú", false, false},
        {"", "ñandú ¿Qué tal? ", "ñandú ¿Qué tal? 😀", false, false},
        // in, but something that was there went
        {"Hola mundo", "Hola ñandú", "ñandú", false, false},
        // over a selection, the selected part goes
        {"borrador", "ñandú", "ñandú", true, true},
        {"Hola borrador mundo", "Hola ñandú mundo", "ñandú", true, true},
        // a field that did nothing over a selection holding the words typed
        {"Hola mundo", "Hola mundo", "mundo", true, false},
        // put in twice
        {"", "ñandúñandú", "ñandú", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holdsTyped(QString::fromUtf8(c.before), QString::fromUtf8(c.after), QString::fromUtf8(c.typed),
                             c.overSelection),
                  c.holds)
            << c.before << " → " << c.after;
}
