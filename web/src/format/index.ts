export * from './numbers'
export * from './symbols'
export * from './timeframes'
export * from './versions'
