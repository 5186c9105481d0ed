// Format sniffing: what the start of a file says it is, and what its extension says.

#include "FormatSniffing.h"

#include <cctype>

namespace cvn::io {
namespace {

enum class Format { None, GraphML, Gexf, Gml, Pajek, Table, EdgeList, OtherXml, Text };

struct FormatInfo {
    Reader reader;
    const char *name;
    bool readsUtf16;
};

FormatInfo info(Format f) {
    switch (f) {
    case Format::GraphML:
        return {readGraphML, "GraphML", true};
    case Format::Gexf:
        return {readGexf, "GEXF", true};
    case Format::Gml:
        return {readGml, "GML", false};
    case Format::Pajek:
        return {readPajek, "Pajek", false};
    case Format::Table:
        return {readCsv, "CSV", true};
    case Format::EdgeList:
        return {readEdgeList, "edge list", false};
    case Format::None:
    case Format::OtherXml:
    case Format::Text:
        break;
    }
    return {nullptr, "", false};
}

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extension(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lower(path.substr(dot + 1));
}

// Text: an edge list or a table, as the content has it. .txt and .dat name no format.
Format byExtension(const std::string &ext) {
    if (ext == "graphml") // .xml is too wide a name: its content decides
        return Format::GraphML;
    if (ext == "gexf")
        return Format::Gexf;
    if (ext == "gml")
        return Format::Gml;
    if (ext == "net" || ext == "pajek" || ext == "paj")
        return Format::Pajek;
    if (ext == "csv" || ext == "tsv")
        return Format::Table;
    if (ext == "edges" || ext == "edgelist" || ext == "el" || ext == "txt" || ext == "dat")
        return Format::Text;
    return Format::None;
}

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Whether a line of h (lower case) starts with word after blanks.
bool lineStartsWith(const std::string &h, const char *word) {
    const std::string w(word);
    for (size_t p = h.find(w); p != std::string::npos; p = h.find(w, p + 1)) {
        size_t q = p;
        while (q > 0 && (h[q - 1] == ' ' || h[q - 1] == '\t'))
            --q;
        if (q == 0 || h[q - 1] == '\n' || h[q - 1] == '\r')
            return true;
    }
    return false;
}

// GML: the key "graph" (a whole word) followed by '['.
bool hasGmlGraph(const std::string &h) {
    for (size_t p = h.find("graph"); p != std::string::npos; p = h.find("graph", p + 1)) {
        if (p > 0 && !isSpace(h[p - 1]))
            continue;
        size_t q = p + 5;
        while (q < h.size() && isSpace(h[q]))
            ++q;
        if (q < h.size() && h[q] == '[')
            return true;
    }
    return false;
}

// A table: a delimiter splits its rows alike, and it has neither the sections nor the comment
// lines among its rows that edge lists have (comments before the first row are a preamble).
bool looksLikeTable(const std::string &head) {
    if (tableDelimiter(head) == 0)
        return false;
    bool rows = false;
    size_t i = 0;
    while (i < head.size()) {
        size_t end = head.find_first_of("\r\n", i);
        if (end == std::string::npos)
            end = head.size();
        size_t p = i;
        while (p < end && (head[p] == ' ' || head[p] == '\t'))
            ++p;
        if (p < end) {
            if (head[p] == '[')
                return false;
            if (head[p] == '#' || head[p] == '%') {
                if (rows)
                    return false;
            } else {
                rows = true;
            }
        }
        i = end + 1;
    }
    return true;
}

// What the start of the content is: Text when it is text of no format of its own.
Format byContent(const std::string &head) {
    std::string h = lower(head);
    if (h.compare(0, 3, "\xef\xbb\xbf") == 0)
        h.erase(0, 3);
    size_t i = 0;
    while (i < h.size() && isSpace(h[i]))
        ++i;
    if (i < h.size() && h[i] == '<') {
        if (h.find("<gexf", i) != std::string::npos)
            return Format::Gexf;
        if (h.find("<graphml", i) != std::string::npos)
            return Format::GraphML;
        return Format::OtherXml;
    }
    if (lineStartsWith(h, "*vertices") || lineStartsWith(h, "*network"))
        return Format::Pajek;
    if (hasGmlGraph(h))
        return Format::Gml;
    return Format::Text;
}

} // namespace

bool looksBinary(const std::string &head) {
    size_t odd = 0;
    for (unsigned char c : head) {
        if (c == 0)
            return true;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f')
            ++odd;
    }
    // The limit is 5 %: in 100 bytes, 5 odd ones pass and 6 do not.
    return odd * 20 > head.size();
}

ReaderChoice chooseReader(const std::string &path, const std::string &head) {
    const std::string ext = extension(path);
    const Format named = byExtension(ext);
    Format content = byContent(head);
    ReaderChoice choice;
    if (content == Format::OtherXml) {
        if (named != Format::GraphML && named != Format::Gexf)
            return choice; // XML of another kind
        content = named;   // broken GraphML or GEXF: its reader says where
    }
    Format chosen = content;
    if (content == Format::Text) {
        // Plain text: the name decides GML's and Pajek's (their readers say what is wrong),
        // the content a table's or an edge list's.
        if (named == Format::Gml || named == Format::Pajek || named == Format::GraphML ||
            named == Format::Gexf)
            chosen = named;
        else if (looksLikeTable(head))
            chosen = Format::Table;
        else
            chosen = Format::EdgeList;
    } else if (named != Format::None && named != Format::Text && named != content) {
        choice.nameMismatch = "the name says ." + ext + " (" + info(named).name +
                              ") but the content is " + info(content).name + "; read as " +
                              info(content).name;
    }
    const FormatInfo f = info(chosen);
    choice.reader = f.reader;
    choice.format = f.name;
    choice.readsUtf16 = f.readsUtf16;
    return choice;
}

} // namespace cvn::io
