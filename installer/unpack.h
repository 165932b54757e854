#pragma once
// Unpacking the installation data appended to the installer into the package
// "installer.pkg" (a step of the installer's start-up). The package goes into
// a folder made for this run inside "$TEMP" (mode 0700, never one that existed
// before), so two installers never share one package; data_folder names it.
// The run holds a lock in that folder while it lives; before making its own,
// it removes the folders of earlier runs that were killed (no lock held).
class DATABASE;
class FOLDER;

// Unpacks the running executable's appended data into a private folder's
// "installer.pkg" and sets data_folder and temporary_package when it did.
// False when the executable carries no appended data or cannot be opened (the
// caller then shows the splash); *progress_window_open tells whether a progress
// window of its own is open. True with data_folder unchanged when the package
// could not be created. Damaged data removes the package and its folder and
// ends the process with the "No installation data found!" box.
bool unpack_appended_data(DATABASE* database, bool* progress_window_open);
// The same for the executable name in folder.
bool unpack_appended_data_from(DATABASE* database, const FOLDER& folder, const char* name,
                               bool* progress_window_open);

// Removes the package and the private folder of an unpacked run (nothing when
// data_folder is not such a folder) and clears temporary_package. Runs by
// itself at process exit for every folder this process made.
void remove_unpacked_package(DATABASE* database);

// Files the run keeps in "$TEMP" only for a moment (the package's database and
// fonts while it loads, a document while its page is built) go into a private
// folder locked like the unpacked package's, so that a run killed meanwhile
// leaves them to the start-up clean-up of the next, and never into the folder
// a package was loaded from. enter_scratch_folder sets folder to the unpacked
// package's folder when database has one, else to a folder made for the call;
// false when none can be made. leave_scratch_folder removes a folder made for
// the call, with everything in it.
[[nodiscard]] bool enter_scratch_folder(const DATABASE& database, FOLDER* folder);
void leave_scratch_folder(const DATABASE& database, const FOLDER& folder);

// Closes any window, shows the "No installation data found!" box and ends the
// process with status 255. When the last unpacking found the data whole but
// could not create the package in the temporary folder, the box says that
// instead, naming the folder.
[[noreturn]] void no_installation_data();

// Every way out of the installer leaves nothing of its own in "$TEMP": from
// the first call on, exit removes the private folders this run made and the
// per-name "$TEMP" itself when it is empty and an installer's (this run made
// it, or found another run's private folder in it), so the last run of two to
// leave removes it; a folder that holds anything stays. The library's removal
// of the whole folder is called off. leave_temp_folders does the same at once.
void clean_temp_at_exit();
void leave_temp_folders();
