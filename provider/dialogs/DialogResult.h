// How a modal dialog was closed.
#pragma once

enum class DialogResult { ok, cancel };
