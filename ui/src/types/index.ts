// Every record the native commands answer or take, by area.

export type * from "./entry";
export type * from "./vault";
export type * from "./generator";
export type * from "./sync";
export type * from "./cloud";
export type * from "./online";
export type * from "./team";
export type * from "./panels";
export type * from "./tour";
