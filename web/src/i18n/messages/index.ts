import { buildCatalogue } from './build'
import { SHARED_MESSAGES } from './shared'
import { SIGNIN_MESSAGES } from './signin'
import { SETUP_MESSAGES } from './setup'

// Each screen keeps its texts in a file of its own, one namespace or more per file.
export const { ru, en } = buildCatalogue(
  SHARED_MESSAGES,
  SIGNIN_MESSAGES,
  SETUP_MESSAGES,
)
