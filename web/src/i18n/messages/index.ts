import { buildCatalogue, mergeTrees } from './build'
import { SHARED_MESSAGES } from './shared'
import { SIGNIN_MESSAGES } from './signin'
import { SETUP_MESSAGES } from './setup'
import { SETTINGS_MESSAGES } from './settings'
import { TERMINAL_MESSAGES, TERMINAL_SETTINGS_MESSAGES, TERMINAL_SHARED_MESSAGES } from './terminal'
import { COINS_MESSAGES, COINS_SHARED_MESSAGES } from './coins'
import { CHART_MESSAGES } from './chart'
import { SWEEP_MESSAGES, SWEEP_SHARED_MESSAGES, SWEEP_TABS_MESSAGES } from './sweep'

// Each screen keeps its texts in a file of its own, one namespace or more per file. Texts an
// area adds to a namespace another file owns are merged into it key by key first.
export const { ru, en } = buildCatalogue(
  mergeTrees([SHARED_MESSAGES, TERMINAL_SHARED_MESSAGES, COINS_SHARED_MESSAGES, SWEEP_SHARED_MESSAGES]),
  SIGNIN_MESSAGES,
  SETUP_MESSAGES,
  mergeTrees([SETTINGS_MESSAGES, TERMINAL_SETTINGS_MESSAGES]),
  TERMINAL_MESSAGES,
  mergeTrees([COINS_MESSAGES, SWEEP_TABS_MESSAGES]),
  CHART_MESSAGES,
  SWEEP_MESSAGES,
)
