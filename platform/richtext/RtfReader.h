#pragma once

#include <QByteArray>
#include <QString>

// Turns a rich-text (RTF) document into HTML for a read-only text browser: paragraphs and line
// breaks, bold, italic, underline, font size, escaped characters, tabs and bullets. Font and
// colour tables, pictures and other hidden destinations are skipped; unknown control words are
// ignored. Malformed input yields the readable text.
QString RtfToHtml(const QByteArray& rtf);
