// Built like a file of the listing layer, which sits below the main form.
#include "mainform/MainForm.h"
#include "model/RunState.h"
