// A guide log of the PHD2 guider read back as a viewer reads it, without the converter's
// code: the guiding section's header lines, its column line, its rows split into fields
// (quotes removed) and the lines after it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

struct Phd2Section {
    std::vector<std::string> header;
    std::string columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> after;
};

inline std::vector<std::string> phd2_csv_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

inline Phd2Section read_phd2_guiding_section(const std::string& text) {
    Phd2Section s;
    std::istringstream in(text);
    std::string line;
    int part = 0; // 0 before the section, 1 its header, 2 its rows, 3 after it
    while (std::getline(in, line)) {
        if (part == 0 && line.rfind("Guiding Begins at ", 0) == 0) {
            part = 1;
        } else if (part == 1 && line.rfind("Frame,", 0) == 0) {
            s.columns = line;
            part = 2;
        } else if (part == 1) {
            s.header.push_back(line);
        } else if (part == 2 && !line.empty() && line[0] >= '1' && line[0] <= '9') {
            s.rows.push_back(phd2_csv_fields(line));
        } else if (part >= 2) {
            s.after.push_back(line);
            part = 3;
        }
    }
    return s;
}
