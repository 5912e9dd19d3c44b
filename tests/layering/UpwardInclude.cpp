// Built like a file of the listing layer, which sits below the main form.
#include "model/RunState.h"
#include "mainform/MainForm.h"
