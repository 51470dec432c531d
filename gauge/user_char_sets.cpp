#include "gauge/user_char_sets.h"

const CharAlphabet &standardAlphabet() {
    static const CharAlphabet alphabet{QByteArray("AbcCdEFGhHJLnoPrStuUZ0123456789%\xB0-` "), 36};
    return alphabet;
}

const CharAlphabet &extendedAlphabet() {
    // There is no lower-case x.
    static const CharAlphabet alphabet{
        QByteArray("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXYyZz0123456789/\xB0-` "), 67};
    return alphabet;
}

int charListPosition(const QByteArray &alphabet, int count, unsigned char b) {
    int p = static_cast<int>(alphabet.indexOf(static_cast<char>(b))) + 1;  // 0 when absent
    if (p < 1 || p > count) {
        p = count;
    }
    return p - 1;
}

unsigned char charOfListPosition(const QByteArray &alphabet, int position) {
    if (position < 0 || position >= alphabet.size()) {
        return 0;
    }
    return static_cast<unsigned char>(alphabet.at(position));
}

QString charItemText(unsigned char b) {
    if (b == 0) {
        return QString();
    }
    const char c = static_cast<char>(b);
    return QString::fromLatin1(&c, 1);  // the alphabets use only bytes where Windows-1252 and Latin-1 agree
}
