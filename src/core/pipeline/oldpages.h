// The pages a descriptor about to be replaced names, so that the pages the new set no longer
// names can go once it is in place.
#pragma once

#include <string>
#include <vector>

// The page file names of a BMFont descriptor in any of its forms (text, XML, binary), as it
// wrote them; empty for what is no descriptor.
std::vector<std::string> DescriptorPages(const std::string& bytes);

// The page names of the descriptor at path, read where it is a regular file of a descriptor's
// size; empty otherwise.
std::vector<std::string> OldDescriptorPages(const std::string& path);

// Of the old pages, those that are pages of the sheet sheet_name (as the new descriptor names
// it: NAME.EXT, or NAME_N.EXT of a set) in its folder, and that the new pages do not name;
// their names within that folder.
std::vector<std::string> StalePages(const std::vector<std::string>& old_pages,
                                    const std::vector<std::string>& new_pages,
                                    const std::string& sheet_name);
