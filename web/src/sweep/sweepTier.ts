// The page-wide choice between the short and the full sweep form.
import { ref, watch } from 'vue'
import type { Tier } from './sweepForm'

export const TIER_STORAGE_KEY = 'zorvan.sweep.tier'

export function readTier(): Tier {
  try {
    return localStorage.getItem(TIER_STORAGE_KEY) === 'pro' ? 'pro' : 'lite'
  } catch {
    return 'lite'
  }
}

export const sweepTier = ref<Tier>(readTier())

watch(sweepTier, (tier) => {
  try {
    localStorage.setItem(TIER_STORAGE_KEY, tier)
  } catch {
    // The choice still holds for this page.
  }
})
