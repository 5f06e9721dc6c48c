export const TIP_GAP = 8
export const TIP_RESERVED_HEIGHT = 64
export const TIP_EDGE = 8

export interface Box {
  left: number
  top: number
  width: number
  height: number
}

export interface TipPosition {
  above: boolean
  left: number
  top: number | null
  bottom: number | null
}

/** Where a bubble opens: centred on the anchor, below it unless there is no room or "top" is asked. */
export function placeTip(anchor: Box, placement: string | undefined, windowHeight: number): TipPosition {
  const anchorBottom = anchor.top + anchor.height
  const above = placement === 'top' || anchorBottom + TIP_GAP + TIP_RESERVED_HEIGHT > windowHeight
  return {
    above,
    left: Math.round(anchor.left + anchor.width / 2),
    top: above ? null : Math.round(anchorBottom + TIP_GAP),
    bottom: above ? Math.round(windowHeight - anchor.top + TIP_GAP) : null,
  }
}

/** How far the measured bubble must move to keep 8 px from both window edges. */
export function edgeShift(bubble: { left: number; right: number }, windowWidth: number): number {
  const overLeft = TIP_EDGE - bubble.left
  const overRight = bubble.right - (windowWidth - TIP_EDGE)
  if (overLeft > 0) return Math.round(overLeft)
  if (overRight > 0) return -Math.round(overRight)
  return 0
}
