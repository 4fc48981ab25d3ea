// The orderly end of a run.
#include "viewer/shutdown.h"

#include <cstdio>

#include "common/globals.h"
#include "common/messages.h"
#include "common/profile.h"
#include "viewer/displays.h"
#include "viewer/image_table.h"
#include "viewer/navigation.h"
#include "viewer/viewer_messages.h"


int shut_down(Viewer& v) {
  const std::string csv = rating_csv_path(v.settings.PathofImages);
  // The CSV is rewritten before the table is cleared below, because the rewrite reads its ratings.
  const platform::RewriteResult written = write_rating_csv(csv, v.table);
  const bool csv_written = written == platform::RewriteResult::Rewritten;
  // Damaged selects the message saying the old version could not be restored. Every other result
  // that is not Rewritten selects the message that the old version stands.
  const ExtraMessage csv_failure =
      written == platform::RewriteResult::Damaged ? RatingCsvDamaged : RatingCsvNotWritten;

  v.table = ImageTable{};
  free_pair(v.current);
  free_pair(v.preload);
  release_displays(v.displays);

  // The message file ends empty, unless the notes could not be saved: the
  // user must hear of that.
  if (messagefile) std::fclose(messagefile);
  // Mode "w" truncates the file, so the last status message of the run is dropped.
  messagefile = std::fopen(appdata_path(program_profile().message_file).c_str(), "w");
  if (messagefile) {
    if (csv_written)
      std::fputs("\n", messagefile);
    else
      write_extra(Language, csv_failure, csv.c_str());
    std::fclose(messagefile);
    // Nulled so that no later code writes to or closes a handle that is already closed.
    messagefile = nullptr;
  }
  if (!csv_written) {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
    // The failure also goes to standard error, always in English (language 1). The format comes
    // from the table, so the format warnings are silenced around this call.
    std::fprintf(stderr, extra_text(1, csv_failure), csv.c_str());
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  }
  // The ready flag is rewritten only after the message file holds its final text.
  make_readyflag();
  return 0;
}
