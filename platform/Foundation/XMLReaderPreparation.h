#pragma once
// Opening the XML reader's library ahead of the first XML read, apart from the reader's own
// header so that code outside the platform library can ask for it without libxml2's headers.

// Opens the library now rather than at the first XML read (which would open it itself, waiting for
// an opening under way elsewhere): for a helper thread at launch, ahead of the user's defaults.
// Safe from any thread.
void prepareXMLReading();
