// The list of face names as the dialog's sorted face box shows it.
#pragma once

#include <string>
#include <vector>

// Letter case ignored (ASCII), as the face box compares and sorts; ties by byte order.
bool FaceNameLess(const std::string& a, const std::string& b);
bool FaceNameEquals(const std::string& a, const std::string& b);

// Every installed family once, whatever its letter case, in the face box's order.
std::vector<std::string> ListFaces();
