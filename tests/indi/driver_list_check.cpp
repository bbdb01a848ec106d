// Reads an INDI driver description (share/indi/*.xml) with libindi's own XML reader, the way
// KStars and Ekos build their driver list from it: a driversList of devGroups, each with a
// group; devices with a label, a driver element with a name and the executable, a version.
// Lists what a client would show and, given LABEL DRIVER VERSION, checks that this device is
// among the CCDs.
//   driver_list_check FILE.xml [LABEL DRIVER VERSION]
#include <lilxml.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct DriverEntry {
    std::string group;
    std::string label;
    std::string name;
    std::string driver;
    std::string version;
};

// A device element as a client takes it; false (with why) where a client would drop it.
bool read_device(XMLEle* device, const std::string& group, DriverEntry& entry, std::string& why) {
    XMLAtt* label = findXMLAtt(device, "label");
    XMLEle* driver = findXMLEle(device, "driver");
    XMLEle* version = findXMLEle(device, "version");
    if (std::strcmp(tagXMLEle(device), "device") != 0 || label == nullptr) {
        why = std::string("<") + tagXMLEle(device) + "> in " + group + " has no label";
        return false;
    }
    if (driver == nullptr || findXMLAtt(driver, "name") == nullptr || version == nullptr) {
        why = std::string("device ") + valuXMLAtt(label) + " lacks a named driver or a version";
        return false;
    }
    entry = {group, valuXMLAtt(label), valuXMLAtt(findXMLAtt(driver, "name")), pcdataXMLEle(driver),
             pcdataXMLEle(version)};
    return true;
}

bool read_groups(XMLEle* root, std::vector<DriverEntry>& entries, std::string& why) {
    if (std::strcmp(tagXMLEle(root), "driversList") != 0) {
        why = std::string("the root is <") + tagXMLEle(root) + ">, not <driversList>";
        return false;
    }
    for (XMLEle* group = nextXMLEle(root, 1); group != nullptr; group = nextXMLEle(root, 0)) {
        XMLAtt* name = findXMLAtt(group, "group");
        if (std::strcmp(tagXMLEle(group), "devGroup") != 0 || name == nullptr) {
            why = std::string("<") + tagXMLEle(group) + "> is not a devGroup with a group";
            return false;
        }
        for (XMLEle* device = nextXMLEle(group, 1); device != nullptr;
             device = nextXMLEle(group, 0)) {
            DriverEntry entry;
            if (!read_device(device, valuXMLAtt(name), entry, why)) {
                return false;
            }
            entries.push_back(entry);
        }
    }
    return true;
}

// The file fed to the reader a character at a time, as the clients do.
bool read_driver_file(const char* path, std::vector<DriverEntry>& entries, std::string& why) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        why = std::string("cannot open ") + path;
        return false;
    }
    LilXML* parser = newLilXML();
    char error[1024] = {};
    int roots = 0;
    bool good = true;
    for (int c; good && (c = std::fgetc(file)) != EOF;) {
        XMLEle* root = readXMLEle(parser, c, error);
        if (root != nullptr) {
            ++roots;
            good = read_groups(root, entries, why);
            delXMLEle(root);
        } else if (error[0] != '\0') {
            why = std::string("not well-formed: ") + error;
            good = false;
        }
    }
    delLilXML(parser);
    std::fclose(file);
    if (good && roots != 1) {
        why = "no whole <driversList> element";
        good = false;
    }
    return good;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: driver_list_check FILE.xml [LABEL DRIVER VERSION]\n");
        return 2;
    }
    std::vector<DriverEntry> entries;
    std::string why;
    if (!read_driver_file(argv[1], entries, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
        return 1;
    }
    bool found = argc == 2;
    for (const DriverEntry& e : entries) {
        if (argc == 5) {
            std::printf("%s: %s (driver %s, \"%s\", version %s)\n", e.group.c_str(),
                        e.label.c_str(), e.driver.c_str(), e.name.c_str(), e.version.c_str());
        }
        // KStars files a device among its cameras when the group's name holds "CCDs".
        found = found || (e.group.find("CCDs") != std::string::npos && e.label == argv[2] &&
                          e.driver == argv[3] && e.version == argv[4]);
    }
    if (!found) {
        std::fprintf(stderr, "%s: no CCD %s with driver %s, version %s\n", argv[1], argv[2],
                     argv[3], argv[4]);
        return 1;
    }
    std::printf("%s: %zu drivers read\n", argv[1], entries.size());
    return 0;
}
