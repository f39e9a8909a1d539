#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace folivra {

// The typing of an open page since its last save, kept by the back end a moment after each
// pause so that a browser that crashes or a page that closes loses nothing. A page's own
// storage cannot hold it: it belongs to the page's origin, which a run on another port changes.
// One draft per page, in the data folder's "drafts" folder, named by the page's id.

struct DraftNote {
  std::string page;                 // the page's id: 1 to 64 of a-z, 0-9 and "-"
  std::optional<std::string> path;  // the project file, none for a project never saved
  std::string title;
  // The stamp of the file's version the typing was made on (empty when none), and that
  // version's content hash as the load or save that gave it answered (empty when unknown).
  std::string base_stamp;
  std::string base_hash;
  // The page's count of changes: a draft that arrives after a later one of the same page (sent
  // as the page went, say) is dropped.
  std::uint64_t revision = 0;
  // A draft of changes carries only what changed since the file was saved (commands/
  // draft_document.h), its pictures named after `marker`; otherwise it is a whole document.
  bool changes = false;
  std::string marker;
};

// The refusal of a draft of changes that names a picture the page sent before and the store
// no longer holds: the page sends its pictures again.
inline constexpr std::string_view kDraftPictureMissing = "Could not keep the typing: a picture it shows was not kept";

// The refusal of a draft of changes made on a version of its file that is no longer there to be
// kept beside it (another save came first): the page sends its whole document instead.
inline constexpr std::string_view kDraftBaseChanged =
    "Could not keep the typing as changes: the file it was made on has changed since";

// The store as a whole (drafts, their pictures and the versions of files they rely on) holds at
// most this much. A keep that would pass it first lets go of the kept versions of other drafts,
// those kept longest ago first; such a draft reads back from its file while the file is still
// that version, and otherwise gives its own chapters and names the others as let go.
inline constexpr std::uint64_t kMaxDraftStoreBytes = std::uint64_t{2} << 30;

// Why a part of the book is not in a draft of changes' document when the version of the file it
// was made on is gone or damaged (the "cause" of its "damagedEntries").
inline constexpr std::string_view kDraftBaseLetGo =
    "the copy of its file kept with the typing was let go to keep the drafts within 2 GiB, and the file has changed since";
inline constexpr std::string_view kDraftBaseDamaged =
    "the copy of its file kept with the typing is damaged, and the file has changed since";

// Replaces the page's draft with `document`, unless the kept one is of a later revision. At
// most 64 drafts are kept. A draft of changes made on a version of a file (`base_stamp`) keeps a
// copy of that version, taken at its first keep, so that it reads back whole whatever becomes of
// the file: one copy for each version, shared by every draft made on it, known by its content
// hash and checked against `base_hash` (a file rewritten in place under its old stamp is no
// longer the version the page opened: kDraftBaseChanged). A copy goes with the last draft that
// relies on it. A refused draft leaves nothing it brought,
// and one of a revision that a discard let go is dropped. `pictures` (a JSON object of names and data URLs, or empty) are
// pictures the page sends once: each is kept beside the draft until it is discarded, and later
// drafts of changes name it.
std::expected<void, std::string> keep_draft(const std::filesystem::path& data_dir, const DraftNote& note,
                                            std::string_view document, std::uint64_t now,
                                            std::string_view pictures = {});

// Removes the page's draft; nothing to remove is no failure.
std::expected<void, std::string> discard_draft(const std::filesystem::path& data_dir, std::string_view page);

// Every kept draft without its document, newest first, as a JSON array of
// {"page", "path" (or null), "title", "savedAt" (ms), "baseStamp", "earlierRun" (kept by an
// earlier run of the application), "fileStamp" and "fileModified" (ms) of the project file
// as it is now (null when there is none), "lacks" (the names of the parts of the book that it
// cannot give back, known without reading the whole book: empty for nearly every draft)}.
std::string list_drafts(const std::filesystem::path& data_dir);

// The whole document of the page's draft: a draft of changes put together with the version of
// the file it was made on and the pictures the page sent; what of the book it cannot give back
// is named in the document's "damagedEntries", so that the page opens it as a copy. Its memory is reserved from the budget of large
// answers first (lib/answer_budget.h), and `hold` keeps it until the answer is sent.
struct ReadDraft {
  std::string document;
  std::shared_ptr<const void> hold;
};
std::expected<ReadDraft, std::string> read_draft(const std::filesystem::path& data_dir, std::string_view page);

// What a run that ended midway left in the drafts folder: pictures and file versions of no
// draft, temporary files, the revisions discards let go. For the start of the application; what
// is younger than `age` may be another running copy's work in progress and stays.
void remove_draft_leftovers(const std::filesystem::path& data_dir, std::chrono::seconds age);

// Sets the store's bound (kMaxDraftStoreBytes; 0 puts it back), for tests of what passing it does.
void set_draft_store_bound_for_testing(std::uint64_t bytes);

}  // namespace folivra
