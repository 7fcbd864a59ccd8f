#pragma once

// A new record set is built under names of this run's own, beside the one
// asked for, and put in place only when whole: a run stopped part way leaves
// no record set that passes for a finished one, and the next run removes
// what it left.

#include <string>

namespace rstool {

struct Building {
  std::string dest, destSide;  // the names asked for (the side file's by default)
  std::string temp, tempSide;  // this run's names for them
  bool sidePlaced = false;     // a side file of this run's is under destSide
};

// The names this process builds `dest` under.
Building BuildingFor(const std::string& dest);

// Removes what runs that are gone left while building `dest` (a run still
// going keeps its files) and names each file on standard error.
void RemoveLeftovers(const std::string& dest);

// Puts the built files in place, the side file (when one was made) first, the
// record set last; neither replaces a file. 0, or the errno of the failure
// (EEXIST when a name is taken, `*taken` then says which); on failure nothing
// of this run stays under the names asked for.
int PutInPlace(Building& b, std::string* taken);

// Removes this run's files: the ones it builds, and with `placed` the ones
// PutInPlace put in place.
void Discard(const Building& b, bool placed);

}  // namespace rstool
