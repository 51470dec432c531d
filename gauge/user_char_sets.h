#pragma once

#include <QByteArray>
#include <QString>

// The two display alphabets of the user-unit characters, as Windows-1252 bytes. Entry i (1-based) of each
// character list is byte i of the alphabet; entries beyond its length stand for the byte 0.
struct CharAlphabet {
    QByteArray bytes;
    int count;  // entries of each character list
};

const CharAlphabet &standardAlphabet();  // 36 characters, 36 entries
const CharAlphabet &extendedAlphabet();  // 66 characters, 67 entries: entry 67 is the byte 0

// The list position (0-based) that shows byte b: its place in the alphabet, else the last entry.
int charListPosition(const QByteArray &alphabet, int count, unsigned char b);
// The byte of a list position (0-based); a position beyond the alphabet, or none (-1), gives 0.
unsigned char charOfListPosition(const QByteArray &alphabet, int position);
// The text an entry shows.
QString charItemText(unsigned char b);
