// Every open dialog's token in mount order; only the last one reacts to keys.
export const dialogStack: symbol[] = []

export function isTopDialog(token: symbol): boolean {
  return dialogStack[dialogStack.length - 1] === token
}

export function removeDialog(token: symbol): void {
  const i = dialogStack.lastIndexOf(token)
  if (i >= 0) dialogStack.splice(i, 1)
}
