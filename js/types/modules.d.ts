// The native modules a bundle calls through `modules` (and `import { modules } from
// 'fernwick'`). The README's module reference describes each answer and error in full.

/** How a promise method of a native module rejects: an Error with these fields. */
export interface NativeModuleError extends Error {
  /** The module's code ("ENOENT", "storage_error", …); "EUNSPECIFIED" when it gave none. */
  code: string;
  message: string;
  /** Always "FernwickModuleErrorDomain" for a module's rejection. */
  domain: string;
  userInfo: null;
  /** The native call stack, a line a frame. */
  nativeStackIOS: string[];
}

/** The codes the built-in modules reject with. */
export type NativeErrorCode =
  | 'ENOENT' | 'EINVAL' | 'EOPEN' | 'ENOWINDOW' | 'storage_error' | 'signature_error' | 'EUNSPECIFIED' | (string & {});

/** Window metrics and resizing. */
export interface RNWindowModule {
  /** A random whole number from 0 to the main screen's width − 1; 0 without a screen. */
  width(): Promise<number>;
  /** The same for the screen's height. */
  height(): Promise<number>;
  /** Resizes the first window's outer frame and centres it, in a later turn. */
  Resize(width: number, height: number): void;
}

/** The device identifier. */
export interface RNDeviceModule {
  /** An upper-case UUID, stable for this machine and application; undefined without a machine-id. */
  DeviceID(): Promise<string | undefined>;
}

/** PDF printing. */
export interface RNPrintModule {
  /** Opens the print panel for a whole PDF file given as strict Base64 text. Reports nothing. */
  Print(pdfBase64: string): void;
}

/** What enrolment answers. */
export interface DeviceEnrollment {
  PersonDeviceID: string;
  PersonDeviceName: string;
  PersonDeviceOS: string;
  /** Base64 of the DER SubjectPublicKeyInfo of the device's 2048-bit RSA key. */
  PersonDevicePublicKey: string;
}

export interface SignedChallenge {
  Challenge: string;
  /** Base64 of the RSASSA-PKCS1-v1_5 SHA-256 signature over the challenge's UTF-8 bytes. */
  ChallengeResponse: string;
}

export interface SignatureCancelled {
  success: false;
  error: 'User cancellation';
}

/** The biometric-gated device key. Rejections use the codes "storage_error" and "signature_error". */
export interface RNBiometricsModule {
  /** 0 when a fingerprint check can be used now, 1 otherwise. */
  DeviceStatus(): Promise<0 | 1>;
  Enroll(PersonEmail_Value: string): Promise<DeviceEnrollment>;
  SignChallenge(PersonEmail_Value: string, Challenge_Value: string): Promise<SignedChallenge | SignatureCancelled>;
}

export interface UploadParams {
  /** Bounds a picture's width and height; absent, 0 or negative means no bound. */
  maxWidth?: number | string | null;
}

export interface UploadedFile {
  fileName: string;
  fileExtension: string;
  /** The length of the Base64 text, as a string. */
  fileSize: string;
  /** A picture's EXIF date, like "2023-05-01T12:34:56.000+0200". */
  fileDate?: string;
}

/** File upload. Rejects with code "ENOENT" ("No file selected", "Invalid Image", "Cannot load the picture decoder"). */
export interface RNUploadModule {
  Upload(params?: UploadParams | null): Promise<UploadedFile>;
  /** The next piece of the upload's Base64 text; "" at the end; undefined before any upload. */
  Chunk(): Promise<string | undefined>;
}

/** File export. Rejects with code "EINVAL" (a name with a control character, contents that are not Base64) or "ENOENT". */
export interface RNExportModule {
  /** Asks where to save and writes the Base64 `contents` there; answers the file's full path. */
  Export(fileName: string, contents: string): Promise<string>;
}

/** An error of the key-value store: a message and, where it concerns one, the key. */
export interface KeyValueError {
  message: string;
  key?: string;
}

/** A merge whose stored value or patch is not a JSON object answers an error like a rejection's. */
export interface KeyValueJsonError {
  /** 1: a text is not JSON; 2: JSON that is not an object; 3: nested deeper than 512 levels. */
  code: 'EFERNWICKJSONERRORDOMAIN1' | 'EFERNWICKJSONERRORDOMAIN2' | 'EFERNWICKJSONERRORDOMAIN3';
  domain: 'FernwickJSONErrorDomain';
  message: string;
  userInfo: null;
  nativeStackIOS: string[];
}

export type KeyValueErrors = Array<KeyValueError | KeyValueJsonError> | null;

/** The key-value store: every method calls its callback exactly once. */
export interface KeyValueStoreModule {
  getItems(keys: string[], callback: (errors: KeyValueErrors, pairs: Array<[string, string | null]> | null) => void): void;
  setItems(pairs: Array<[string, string]>, callback: (errors: KeyValueErrors) => void): void;
  mergeItems(pairs: Array<[string, string]>, callback: (errors: KeyValueErrors) => void): void;
  removeItems(keys: string[], callback: (errors: KeyValueErrors) => void): void;
  clear(callback: (error: KeyValueError | null) => void): void;
  listKeys(callback: (error: KeyValueError | null, keys: string[] | null) => void): void;
}

/** A button of a message box: its text, or its text and style. */
export type AlertButton = string | { text: string; style?: 'default' | 'cancel' | 'destructive' };

/**
 * The desktop's services for the interface (the library's showMessage, clipboard, open, window and
 * matchMedia wrap it). Every method answers on the main thread.
 */
export interface RNShellModule {
  /** A message box; the index of the pressed button, or of the "cancel" one (-1 without one) when dismissed. */
  alert(title: string, message: string, buttons?: AlertButton[] | null): Promise<number>;
  getClipboard(): Promise<string>;
  /** Rejects with "EINVAL" for anything but a text. */
  setClipboard(text: string): Promise<void>;
  /** http:, https:, mailto: and file: only; rejects with "EINVAL" for another URL, "EOPEN" when the opener fails. */
  openURL(url: string): Promise<void>;
  getAppearance(): Promise<'light' | 'dark'>;
  /** The root view's size. */
  getWindowSize(): Promise<{ width: number; height: number }>;
  /** Titles the window ("" gives back the app's name); rejects with "ENOWINDOW" without a window. */
  setWindowTitle(title: string): Promise<void>;
  /**
   * Limits the content's size in logical pixels (0 or missing: no limit); rejects with "EINVAL" when
   * a minimum exceeds its maximum, "ENOWINDOW" without a window.
   */
  setWindowSizeLimits(limits: { minWidth?: number; minHeight?: number; maxWidth?: number; maxHeight?: number }): Promise<void>;
}

export type DatabaseLocation = 'nosync' | 'libs' | 'docs' | 'shared';
export type SqlValue = string | number | boolean | null | object;

export interface SqlResult {
  rows: Array<Record<string, string | number | null>>;
  rowsAffected: number;
  insertId?: number;
}

/** A statement's failure: SQLite's message and the Web SQL code (5 SQL, 4 full, 6 constraint, 0 other). */
export interface SqlFailure {
  code: 0 | 4 | 5 | 6;
  message: string;
}

export type BatchEntry =
  | { qid: unknown; type: 'success'; result: SqlResult }
  | { qid: unknown; type: 'error'; error: SqlFailure | string; result: SqlFailure | string };

export interface DatabaseArgs {
  dbargs: { dbname: string };
}

/**
 * SQLite databases: every method takes its options, then a success and an error callback. Both
 * callbacks must be given (a call without the error callback throws), though the statements'
 * methods and echo answer only through success.
 */
export interface RNDatabaseModule {
  open(
    options: { name: string; dblocation?: DatabaseLocation; assetFilename?: string; readOnly?: unknown },
    success: (message: string) => void,
    error: (message: string) => void,
  ): void;
  close(options: { path: string }, success: (message: string) => void, error: (message: string) => void): void;
  attach(
    options: { path: string; dbName: string; dbAlias: string },
    success: (message: string) => void,
    error: (message: string) => void,
  ): void;
  delete(
    options: { path: string; dblocation?: DatabaseLocation },
    success: (message: string) => void,
    error: (message: string) => void,
  ): void;
  executeBatch(
    options: DatabaseArgs & { executes: Array<{ qid: unknown; sql: string; params?: SqlValue[] }> },
    success: (results: BatchEntry[]) => void,
    /** Called with {code: 5, message} when "executes" is not a list. */
    error: (failure: SqlFailure) => void,
  ): void;
  executeBatchInBackground: RNDatabaseModule['executeBatch'];
  executeStatement(
    options: DatabaseArgs & { ex: { sql: string; params?: SqlValue[] } },
    success: (result: SqlResult | SqlFailure | string) => void,
    error: (message: string) => void,
  ): void;
  executeStatementInBackground: RNDatabaseModule['executeStatement'];
  echo<T>(options: { value: T }, success: (value: T) => void, error: (message: string) => void): void;
}

export interface ModuleMap {
  RNWindow: RNWindowModule;
  RNDevice: RNDeviceModule;
  RNPrint: RNPrintModule;
  RNBiometrics: RNBiometricsModule;
  RNUpload: RNUploadModule;
  RNExport: RNExportModule;
  KeyValueStore: KeyValueStoreModule;
  RNDatabase: RNDatabaseModule;
  RNShell: RNShellModule;
}
