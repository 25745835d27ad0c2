#pragma once

namespace brindle {

class OwnDeletionLog;

// Earlier versions kept a large directory's names between starts in
// $XDG_CACHE_HOME/brindle/ (~/.cache/brindle/). This one reads the directory at every
// start, so those files are only clutter: removes the listing files found there (regular
// files of the user's, of the old names, that begin as those files did; nothing else), and
// the folder once it is empty. Any failure leaves things as they are, unreported.
// Reads the environment: call it on the thread that may change it. Each deletion is told to
// own, as every deletion of the program is.
void RemoveOldListings(OwnDeletionLog& own);

}  // namespace brindle
