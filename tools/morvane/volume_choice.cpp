/*
 * Picks the volume a command-line argument means and words the reason when there is none.
 * splitTarget cuts the argument at the colon, and chooseVolume tries the part before it as a
 * number or drive letter and then as a label. With nothing mounted it turns to whyNoVolume, which
 * reports a foreign format, a missing partition or the mount errors. Labels are compared and shown
 * in the UTF-8 that labelText makes.
 */
#include "volume_choice.h"

#include <algorithm>
#include <cctype>

#include "foreign_format.h"
#include "name_codec.h"
#include "text_format.h"

namespace morvane {
namespace {

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string volumeList(Machine& machine)
{
    std::string list;
    for (const Volume& v : machine.volumes()) {
        list += list.empty() ? "" : ", ";
        list += std::to_string(v.number);
        if (v.letter != 0) list += std::string(" ") + v.letter + ":";
        list += " " + labelText(v);
    }
    return list;
}

}  // namespace

Target splitTarget(const std::string& argument)
{
    Target target;
    size_t colon = argument.find(':');
    if (colon == std::string::npos) {
        target.path = argument;
        return target;
    }
    // Set even when nothing stands before the colon: ":a" names an empty volume, while "a" leaves
    // the choice to the default.
    target.hasVolume = true;
    target.volume = argument.substr(0, colon);
    target.path = argument.substr(colon + 1);
    return target;
}

const Volume* chooseVolume(Machine& machine, const Target& target, std::string& error)
{
    std::vector<Volume>& volumes = machine.volumes();
    if (volumes.empty()) {
        error = whyNoVolume(machine);
        return nullptr;
    }
    // The pointer returned leads into the machine's own list, so it holds only while that list is
    // unchanged.
    if (!target.hasVolume) return &volumes.front();
    const std::string wanted = upperAscii(target.volume);
    if (allDigits(wanted)) {
        // At most nine digits reach stoul, so a long run of them cannot overflow it. A number out
        // of range goes on to the labels, where 1995 may still name a volume.
        size_t number = std::stoul(wanted.substr(0, 9));
        if (number >= 1 && number <= volumes.size()) return &volumes[number - 1];
    } else if (wanted.size() == 1) {
        for (const Volume& v : volumes)
            if (v.letter == wanted[0]) return &v;
    }
    for (const Volume& v : volumes)
        if (!v.label.empty() && upperAscii(labelText(v)) == wanted) return &v;
    error = "no volume " + target.volume + " (the volumes: " + volumeList(machine) + ")";
    return nullptr;
}

std::string whyNoVolume(const Machine& machine)
{
    if (machine.found().empty()) {
        for (const Disk& d : machine.disks()) {
            const uint8_t* first = d.image->sector(0);
            std::string format = first == nullptr ? "" : foreignFormat(first, sim::sectorSize);
            // The first disk in a recognised foreign format settles the answer. Its path is added
            // only when there are several disks to tell apart.
            if (!format.empty()) return machine.disks().size() == 1 ? format : d.image->path() + " is " + format;
        }
        bool anyTable = std::any_of(machine.disks().begin(), machine.disks().end(),
                                    [](const Disk& d) { return d.map.layout != ImageLayout::noTable; });
        return anyTable ? "no HPFS partition in the partition table" : "no partition table, and no HPFS volume";
    }
    std::string why;
    for (const FoundPartition& p : machine.found()) {
        why += why.empty() ? "" : "; ";
        why += "the HPFS partition at sector " + std::to_string(p.start) + " cannot be mounted";
        std::string reason;
        for (const std::string& m : p.messages)
            if (m.rfind("Error:", 0) == 0) reason = m.substr(7);
        // A block that cannot be read shows only the resident error line.
        const std::vector<std::string>& screen = machine.disks()[p.disk].screenLines;
        if (reason.empty() && !screen.empty()) reason = screen.front();
        if (!reason.empty()) why += ": " + reason;
    }
    return why;
}

std::string labelText(const Volume& volume)
{
    if (volume.label.empty()) return "no label";
    return NameCodec(volume.codePage).toUtf8(volume.label);
}

}  // namespace morvane
