/** Decimals of a report's prices, from the size of a reference price. */
export function pricePrecision(price: number): number {
  return price >= 100 ? 2 : price >= 1 ? 4 : price >= 0.01 ? 5 : 7
}
