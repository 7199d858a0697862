#pragma once

// The search page's actions on the selected records, without a face: save
// and copy recordings, delete, export, lock and unlock, the note and the
// mail draft.
#include "core/records/record_action_env.h"
#include "core/records/record_copy.h"
#include "core/records/record_delete.h"
#include "core/records/record_edit.h"
#include "core/records/record_export.h"
#include "core/records/record_mail.h"
