import { buildCatalogue, mergeTrees } from './build'
import { SHARED_MESSAGES } from './shared'
import { TERMINAL_MESSAGES } from './terminal'
import { COINS_MESSAGES } from './coins'

// One line per area's message file.
const AREAS = [SHARED_MESSAGES, TERMINAL_MESSAGES, COINS_MESSAGES]

export const { ru, en } = buildCatalogue(mergeTrees(AREAS))
