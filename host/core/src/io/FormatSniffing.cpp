// Format sniffing: the reader for a file by its extension, else by the start of its content.

#include "FormatSniffing.h"

#include <cctype>

namespace cvn::io {
namespace {

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A dot before the last slash belongs to a directory name, so "a.b/file" has no extension. Null
// here sends chooseReader() on to the content.
Reader byExtension(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    const std::string ext = lower(path.substr(dot + 1));
    if (ext == "graphml") // .xml is too wide a name: its content decides
        return readGraphML;
    if (ext == "gexf")
        return readGexf;
    if (ext == "gml")
        return readGml;
    if (ext == "net" || ext == "pajek" || ext == "paj")
        return readPajek;
    if (ext == "edges" || ext == "edgelist" || ext == "el" || ext == "csv" || ext == "tsv" ||
        ext == "txt" || ext == "dat")
        return readEdgeList;
    return nullptr;
}

Reader byContent(const std::string &head) {
    const std::string h = lower(head);
    size_t i = 0;
    // A UTF-8 byte order mark is not whitespace to isspace(), so it is stepped over first or the
    // '<' test below would miss.
    if (h.compare(0, 3, "\xef\xbb\xbf") == 0)
        i = 3;
    while (i < h.size() && std::isspace(static_cast<unsigned char>(h[i])))
        ++i;
    // Content that starts with '<' can only be one of the XML formats; another root gives null and
    // does not fall through to the edge list.
    if (i < h.size() && h[i] == '<') {
        if (h.find("<gexf", i) != std::string::npos)
            return readGexf;
        if (h.find("<graphml", i) != std::string::npos)
            return readGraphML;
        return nullptr;
    }
    if (h.find("*vertices") != std::string::npos || h.find("*network") != std::string::npos)
        return readPajek;
    // Every "graph" is tried, since the word can also occur in a comment or value before the one
    // followed by '['.
    for (size_t p = h.find("graph"); p != std::string::npos; p = h.find("graph", p + 1)) {
        size_t q = p + 5;
        while (q < h.size() && std::isspace(static_cast<unsigned char>(h[q])))
            ++q;
        if (q < h.size() && h[q] == '[')
            return readGml;
    }
    // An edge list has no signature to look for, so it takes whatever is left, empty content
    // included.
    return readEdgeList;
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

Reader chooseReader(const std::string &path, const std::string &head) {
    const Reader byName = byExtension(path);
    return byName ? byName : byContent(head);
}

} // namespace cvn::io
