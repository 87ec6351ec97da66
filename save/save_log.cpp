/*
 * Prefixes the text with "save: " and ends the line itself.
 */
#include "save/save_log.h"

#include <iostream>

namespace quill::client {

void logSaveRepair(std::string_view what) {
  std::clog << "save: " << what << '\n';
}

}  // namespace quill::client
